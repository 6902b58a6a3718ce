#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

/** A node of a track search: its state, the costs, the links of the solution path and of the node pool. */
template <typename State>
struct SearchNode
{
    SearchNode* parent = nullptr;
    SearchNode* child = nullptr;
    float g = 0.0f; ///< cost so far
    float h = 0.0f; ///< distance estimate, always 0
    float f = 0.0f; ///< g + h
    State state;
    SearchNode* nextFree = nullptr; ///< pool link
    std::uint64_t order = 0;        ///< creation order; breaks ties between equal f, oldest first
};

/** A uniform-cost best-first search over a recorded track's frames, with its own node pool.

    The problem supplies the states and is passed in, so searches share nothing and two of them may run
    on different threads. Its type names the state type and provides
    isGoal (state), getSuccessors (state, std::vector<State>&) and cost (from, to); states provide
    key(), the tuple that makes two states equal.

    @code
    TrackSearch<MyProblem> search (problem);
    search.start (startState, goalState);
    while (search.step() == TrackSearch<MyProblem>::searching) {}
    for (auto* node = search.getSolutionStart(); node != nullptr; node = node->child) ...
    @endcode

    The pool (defaultPoolSize nodes) is allocated in one block with the search and freed with it; a
    successor that finds the pool empty is simply not created.
*/
template <typename Problem>
class TrackSearch
{
public:
    using State = typename Problem::State;
    using Node = SearchNode<State>;

    enum Status
    {
        searching = 1,
        succeeded = 2,
        failed = 3
    };

    static constexpr int defaultPoolSize = 100000;

    explicit TrackSearch (const Problem& problemToSolve, int poolSize = defaultPoolSize)
        : problem (problemToSolve)
        , pool (new Node[(size_t) std::max (poolSize, 2)])
        , poolSizeInNodes (std::max (poolSize, 2))
    {
        for (int i = 0; i < poolSizeInNodes; ++i)
            pool[(size_t) i].nextFree = i + 1 < poolSizeInNodes ? &pool[(size_t) i + 1] : nullptr;
        freeList = &pool[0];
    }

    /** Begins a search from start towards goal. */
    void start (const State& startState, const State& goalState)
    {
        startNode = allocate (startState);
        goalNode = allocate (goalState);
        status = startNode != nullptr && goalNode != nullptr ? searching : failed;
        if (status == searching)
            pushOpen (startNode);
    }

    /** Runs a whole search over a track of frameCount frames: from the start span {0, 1} to the goal span
        {frameCount - 1, frameCount}, both otherwise default states. Returns the first node of the solution,
        or nullptr when the search failed.
    */
    const Node* solveTrack (int frameCount)
    {
        start (spanState (0, 1), spanState (frameCount - 1, frameCount));
        while (step() == searching)
        {
        }
        return getSolutionStart();
    }

    /** A default state covering frames first to last. */
    static State spanState (int first, int last)
    {
        State s;
        s.first = first;
        s.last = last;
        return s;
    }

    /** One expansion; returns the search's status. */
    Status step()
    {
        if (status != searching)
            return status;

        if (open.empty())
        {
            releaseLists (false);
            status = failed;
            return status;
        }

        ++stepCount;
        std::pop_heap (open.begin(), open.end(), laterFirst);
        Node* n = open.back();
        open.pop_back();
        openIndex.erase (n->state.key());

        if (problem.isGoal (n->state))
        {
            finish (n);
            return status;
        }

        successors.clear();
        problem.getSuccessors (n->state, successors);
        for (const auto& successorState : successors)
            consider (n, successorState);

        closedIndex[n->state.key()] = n;
        return status;
    }

    /** The first node of the solution after success; follow the child links to the goal node. */
    const Node* getSolutionStart() const noexcept { return status == succeeded ? startNode : nullptr; }

    Status getStatus() const noexcept { return status; }
    int getStepCount() const noexcept { return stepCount; }

private:
    using Key = decltype (std::declval<State>().key());

    static bool laterFirst (const Node* a, const Node* b) noexcept
    {
        return a->f > b->f || (a->f == b->f && a->order > b->order);
    }

    Node* allocate (const State& state)
    {
        if (freeList == nullptr)
            return nullptr;
        Node* node = freeList;
        freeList = node->nextFree;
        node->nextFree = nullptr;
        node->parent = node->child = nullptr;
        node->g = node->h = node->f = 0.0f;
        node->state = state;
        node->order = nextOrder++;
        return node;
    }

    void release (Node* node) noexcept
    {
        node->nextFree = freeList;
        freeList = node;
    }

    void pushOpen (Node* node)
    {
        open.push_back (node);
        std::push_heap (open.begin(), open.end(), laterFirst);
        openIndex[node->state.key()] = node;
    }

    void consider (Node* n, const State& successorState)
    {
        const float g = n->g + problem.cost (n->state, successorState);
        const auto key = successorState.key();

        const auto onOpen = openIndex.find (key);
        if (onOpen != openIndex.end() && onOpen->second->g <= g)
            return;
        const auto onClosed = closedIndex.find (key);
        if (onClosed != closedIndex.end() && onClosed->second->g <= g)
            return;

        Node* s = allocate (successorState);
        if (s == nullptr)
            return;
        s->parent = n;
        s->g = s->f = g;
        s->h = 0.0f;

        if (onClosed != closedIndex.end())
        {
            release (onClosed->second);
            closedIndex.erase (onClosed);
        }
        if (onOpen != openIndex.end())
        {
            open.erase (std::find (open.begin(), open.end(), onOpen->second));
            std::make_heap (open.begin(), open.end(), laterFirst);
            release (onOpen->second);
            openIndex.erase (onOpen);
        }
        pushOpen (s);
    }

    void finish (Node* n)
    {
        // The goal node takes n's place at the end of the path. When the start itself is the goal (a
        // one-frame track), the path is start then goal, so the goal's state is still walked.
        if (n == startNode)
        {
            goalNode->parent = startNode;
        }
        else
        {
            goalNode->parent = n->parent;
            release (n);
        }

        for (Node* node = goalNode; node->parent != nullptr; node = node->parent)
            node->parent->child = node;

        releaseLists (true);
        status = succeeded;
    }

    void releaseLists (bool keepSolution)
    {
        for (auto* node : open)
            if (! keepSolution || node->child == nullptr)
                release (node);
        for (auto& entry : closedIndex)
            if (! keepSolution || entry.second->child == nullptr)
                release (entry.second);
        open.clear();
        openIndex.clear();
        closedIndex.clear();
    }

    const Problem& problem;
    std::unique_ptr<Node[]> pool;
    int poolSizeInNodes;
    Node* freeList = nullptr;
    std::vector<Node*> open;          // min-heap on f
    std::map<Key, Node*> openIndex;   // the open nodes by state
    std::map<Key, Node*> closedIndex; // the closed list, by state
    std::vector<State> successors;
    Node* startNode = nullptr;
    Node* goalNode = nullptr;
    Status status = searching;
    int stepCount = 0;
    std::uint64_t nextOrder = 0;
};
