// A card listener that records each answer and can run an action from inside it, as real listeners do
// when they put up the next card.
#pragma once

#include "ui/cards/MessageBoxComponent.h"

#include <functional>
#include <utility>
#include <vector>

struct RecordingDialogListener : DialogListener2
{
    std::vector<std::pair<int, bool>> answers;
    std::function<void()> onAnswer;

    void dialogFinished (int id, bool notFirst) override
    {
        answers.push_back ({id, notFirst});
        if (onAnswer)
            onAnswer();
    }
};
