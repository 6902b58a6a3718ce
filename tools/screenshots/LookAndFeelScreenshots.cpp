// Pictures of the look and feel's widgets in their states, of every skin and of the packed typefaces.

#include "tools/screenshots/Screenshots.h"

namespace
{
const juce::Colour panelColour (0xff3a3a3a);
// The lighter ground for the popup menu, the skins, the warning picture and the typeface samples.
const juce::Colour lightPanelColour (0xffc8c8c8);

/** Paints into a new image filled with background. */
juce::Image paintImage (int width, int height, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& paint)
{
    // The image starts out cleared and is then filled, so paint can rely on finding nothing but
    // the background colour.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

/** A component painted onto a panel-coloured ground with a margin, as it looks inside a page. */
juce::Image onPanel (juce::Component& component, juce::Colour background = panelColour, int margin = 10)
{
    // Taken at scale 1, so one component unit is one pixel and the margin sums below hold.
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    // The margin is added on both sides: a 140 by 30 button with the default margin of 10 gives a
    // picture of 160 by 50, with the snapshot drawn at (10, 10).
    return paintImage (component.getWidth() + 2 * margin, component.getHeight() + 2 * margin, background,
                       [&] (juce::Graphics& g) { g.drawImageAt (snapshot, margin, margin); });
}

// Sets the colours on the slider itself, so they take precedence over the look and feel's own. The
// fill colour comes from the resources, which ties it to the program's colours.
void styleSlider (juce::Slider& slider, ScreenshotContext& context)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff262626));
    slider.setColour (juce::Slider::rotarySliderFillColourId, context.resources.getColourB());
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff1a1a1a));
}

void shootButtons (ScreenshotContext& context)
{
    struct State
    {
        const char* name;
        std::function<void (juce::TextButton&)> apply;
    };
    // Each entry pairs the picture's name with the change that brings a plain button into that
    // state. A new state needs just one more entry here.
    const State states[] = {
        {"button_plain", [] (juce::TextButton&) {}},
        {"button_pressed", [] (juce::TextButton& b) { b.setState (juce::Button::buttonDown); }},
        {"button_toggled",
         [] (juce::TextButton& b)
         {
             b.setClickingTogglesState (true);
             // Sent without notification, since just the drawn state matters here and nothing
             // listens to the button.
             b.setToggleState (true, juce::dontSendNotification);
         }},
        {"button_green",
         [] (juce::TextButton& b) { b.setColour (juce::TextButton::buttonColourId, juce::Colours::green); }},
        {"button_disabled", [] (juce::TextButton& b) { b.setEnabled (false); }},
    };
    for (auto& state : states)
    {
        // A fresh button for each state, so that a colour or a toggle set for one picture does not
        // carry over into the next.
        juce::TextButton button ("Settings");
        button.setSize (140, 30);
        state.apply (button);
        auto image = onPanel (button);
        context.write (state.name, image);
    }

    // Unticked first, then ticked, each on a new toggle button of the same size, so that the two
    // pictures can be laid over each other.
    for (bool ticked : {false, true})
    {
        juce::ToggleButton toggle ("Sustain");
        toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        toggle.setToggleState (ticked, juce::dontSendNotification);
        toggle.setSize (140, 26);
        auto image = onPanel (toggle);
        context.write (ticked ? "tickbox_on" : "tickbox_off", image);
    }
}

void shootSliders (ScreenshotContext& context)
{
    struct Shot
    {
        const char* name;
        juce::Slider::SliderStyle style;
        int width, height;
        // Position of the value within the range, from 0 to 1; the loop below turns it into a
        // value from 0 to 100.
        double proportion;
        bool enabled;
    };
    const Shot shots[] = {
        {"slider_horizontal", juce::Slider::LinearHorizontal, 260, 26, 0.37, true},
        {"slider_horizontal_disabled", juce::Slider::LinearHorizontal, 260, 26, 0.6, false},
        {"slider_vertical", juce::Slider::LinearVertical, 30, 200, 0.7, true},
        {"rotary", juce::Slider::RotaryVerticalDrag, 80, 80, 0.65, true},
        {"rotary_disabled", juce::Slider::RotaryVerticalDrag, 80, 80, 0.3, false},
        {"rotary_small", juce::Slider::RotaryVerticalDrag, 28, 28, 0.4, true},
    };
    for (auto& shot : shots)
    {
        juce::Slider slider (shot.style, juce::Slider::NoTextBox);
        styleSlider (slider, context);
        // Must come before setValue: a JUCE slider starts with the range 0 to 10 and limits values
        // to it, so 37 would end up as 10.
        slider.setRange (0.0, 100.0, 1.0);
        // A proportion of 0.37 becomes the value 37, which the step of 1 leaves as it is. A finer
        // proportion such as 0.375 would be rounded to a whole number.
        slider.setValue (100.0 * shot.proportion, juce::dontSendNotification);
        slider.setEnabled (shot.enabled);
        slider.setSize (shot.width, shot.height);
        auto image = onPanel (slider);
        context.write (shot.name, image);
    }
}

void shootComboBoxAndMenu (ScreenshotContext& context)
{
    juce::ComboBox box;
    // Ids count up from 1, as JUCE keeps 0 for no selection: Guitar is 1, Bass 2 and Violin 3.
    box.addItemList ({"Guitar", "Bass", "Violin"}, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    // With the margin this makes a picture of 240 by 46, the size given by hand for the pressed
    // one below. Change the numbers there along with these.
    box.setSize (220, 26);
    auto image = onPanel (box);
    context.write ("combobox", image);

    // A box is pressed only while the mouse holds it: its ground and arrow are drawn pressed here, and its
    // text over them as the box shows it.
    context.write ("combobox_pressed", paintImage (240, 46, panelColour,
                                                   [&] (juce::Graphics& g)
                                                   {
                                                       // The same margin as onPanel uses, so the pressed
                                                       // box lies at the same place as the plain one.
                                                       g.setOrigin (10, 10);
                                                       // The arrow's button starts at 220 - 26 + 4 = 198
                                                       // and is 22 wide, so it ends at 220, the box's right
                                                       // edge.
                                                       context.lookAndFeel.drawComboBox (g, 220, 26, true, 220 - 26 + 4,
                                                                                         0, 22, 26, box);
                                                       // drawComboBox paints the ground and arrow but not
                                                       // the text, which JUCE keeps in a child label of the
                                                       // box.
                                                       for (auto* child : box.getChildren())
                                                           if (auto* text = dynamic_cast<juce::Label*> (child))
                                                           {
                                                               // Puts the origin back after the label, since
                                                               // setOrigin moves it relative to where it already
                                                               // is.
                                                               juce::Graphics::ScopedSaveState state (g);
                                                               g.setOrigin (text->getPosition());
                                                               text->paintEntireComponent (g, true);
                                                           }
                                                   }));

    // A popup menu needs a window of its own, so its parts are drawn here as the menu draws them.
    struct Item
    {
        const char* text;
        bool isSeparator, isHighlighted, isTicked;
    };
    const Item items[] = {{"Settings", false, false, true},
                          {"Plugins", false, true, false},
                          {"", true, false, false},
                          {"About", false, false, false}};
    auto& lf = context.lookAndFeel;
    int menuWidth = 0, menuHeight = 0;
    // One height per item, in the order of items; the drawing loop reads both with the same index.
    std::vector<int> heights;
    for (auto& item : items)
    {
        int w = 0, h = 0;
        // The look and feel decides each item's size, given 24 as the standard height, so a
        // separator may come out with another height than a text item.
        lf.getIdealPopupMenuItemSize (item.text, item.isSeparator, 24, w, h);
        // The menu is as wide as its widest item plus 60 pixels, and all items are drawn at that
        // width.
        menuWidth = juce::jmax (menuWidth, w + 60);
        heights.push_back (h);
        menuHeight += h;
    }
    const int border = lf.getPopupMenuBorderSize();
    // The extra 20 pixels are a margin of 10 on each side. The height also takes in the menu's
    // border twice, above and below the items. The sizes are worked out beforehand because the
    // image has to exist before anything is drawn.
    context.write ("popupmenu", paintImage (menuWidth + 20, menuHeight + 2 * border + 20, lightPanelColour,
                                            [&] (juce::Graphics& g)
                                            {
                                                g.setOrigin (10, 10);
                                                // Drawn first, since the items are painted over it.
                                                lf.drawPopupMenuBackground (g, menuWidth, menuHeight + 2 * border);
                                                // Items start below the top border. With a border of
                                                // 2 and heights of 24 and 10, they would lie at 2
                                                // and 26, and the items would end at 36.
                                                int y = border;
                                                for (size_t i = 0; i < std::size (items); ++i)
                                                {
                                                    const auto& item = items[i];
                                                    // Every item is drawn as active and without a
                                                    // submenu, shortcut text, icon or text colour of its
                                                    // own; the flags in the table make the differences.
                                                    lf.drawPopupMenuItem (g, {0, y, menuWidth, heights[i]},
                                                                          item.isSeparator, true, item.isHighlighted,
                                                                          item.isTicked, false, item.text, {}, nullptr,
                                                                          nullptr);
                                                    y += heights[i];
                                                }
                                            }));
}

void shootOthers (ScreenshotContext& context)
{
    // The columns take 160 + 90 + 90 = 340 of the 360 pixels, so the picture also shows 20 pixels
    // of header past the last column.
    juce::TableHeaderComponent header;
    header.addColumn ("Name", 1, 160);
    header.addColumn ("Type", 2, 90);
    header.addColumn ("Format", 3, 90);
    header.setSize (360, 24);
    auto headerImage = onPanel (header);
    context.write ("tableheader", headerImage);

    // The text is wider than the 220 pixels given below, so the picture shows how the look and
    // feel fits an overlong label.
    juce::Label label ({}, "A label that is far too long for its place");
    label.setFont (juce::Font (ThemeColours::defaultTypefaceName, 20.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setSize (220, 24);
    auto labelImage = onPanel (label);
    context.write ("label_shortened", labelImage);
}

/** Every skin at a size where its drawing can be judged: small ones four times their size. */
void shootSkins (ScreenshotContext& context)
{
    // Kept by hand: a skin added to the archive is not pictured until its name is put here, and a
    // name whose skin was removed counts as a failure.
    auto skins = juce::StringArray{"downarrow_normal",
                                   "downarrow_down",
                                   "leftarrow_normal",
                                   "leftarrow_down",
                                   "rightarrow_normal",
                                   "rightarrow_down",
                                   "header_background",
                                   "helparrow_up",
                                   "helparrow_down",
                                   "helparrow_left",
                                   "helparrow_right",
                                   "helpclose",
                                   "helpclose_over",
                                   "helpleft",
                                   "helpleft_over",
                                   "helpright",
                                   "helpright_over",
                                   "flow_garageband",
                                   "questionmarkbutton",
                                   "questionmarkbuttonover",
                                   "bvlogo"};
    for (auto& name : skins)
    {
        auto drawable = context.resources.loadSVG (name);
        // Goes on with the next name, so that one run reports each missing skin and still writes
        // the others.
        if (drawable == nullptr)
        {
            ++context.numFailed;
            std::fprintf (stderr, "korvane_screenshots: the archive has no skin %s\n", name.toRawUTF8());
            continue;
        }
        const auto bounds = drawable->getDrawableBounds();
        // The longer side decides: a 40 by 10 skin is drawn at 160 by 40, while one 41 wide keeps
        // its size.
        const float scale = juce::jmax (bounds.getWidth(), bounds.getHeight()) <= 40.0f ? 4.0f : 1.0f;
        // An image needs whole pixels, so a side of 10.3 at four times its size, 41.2, becomes 41.
        const int width = juce::roundToInt (bounds.getWidth() * scale),
                  height = juce::roundToInt (bounds.getHeight() * scale);
        context.write ("skin_" + name,
                       paintImage (width + 20, height + 20, lightPanelColour,
                                   [&] (juce::Graphics& g)
                                   {
                                       // Stretching fills the rounded rectangle exactly. The
                                       // rounding moves each side by half a pixel at most, so the
                                       // shape is hardly changed.
                                       drawable->drawWithin (
                                           g, juce::Rectangle<float> (10.0f, 10.0f, (float) width, (float) height),
                                           juce::RectanglePlacement::stretchToFit, 1.0f);
                                   }));
    }

    // Drawn at its own size without scaling, unlike the small skins.
    if (auto warning = context.resources.loadPNG ("Warning"); warning.isValid())
        context.write ("picture_Warning",
                       paintImage (warning.getWidth() + 20, warning.getHeight() + 20, lightPanelColour,
                                   [&] (juce::Graphics& g) { g.drawImageAt (warning, 10, 10); }));
    else
        ++context.numFailed;
}

void shootTypefaces (ScreenshotContext& context)
{
    const char* names[] = {"bebas", "helvetica", "prosto", "logo"};
    // JUCE's plain string constructor expects ASCII, so the second sample, with characters beyond
    // it, goes through fromUTF8. The line loop below counts to 2 and has to follow the number of
    // samples.
    const juce::String samples[] = {"The quick brown fox jumps over 13 lazy dogs",
                                    juce::String::fromUTF8 ("0123456789 \xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa9\xc3\x9f "
                                                            "\xe2\x82\xac \xe2\x80\x9cquoted\xe2\x80\x9d (&?!) ...")};
    // A caption of 20, two lines of 36 and a gap of 10 make 102 per typeface. Four typefaces and
    // the 20 of margin give a picture 428 high, with blocks starting at 10, 112, 214 and 316.
    constexpr int lineHeight = 36, blockHeight = 20 + 2 * lineHeight + 10;
    context.write ("typefaces",
                   paintImage (720, 20 + blockHeight * (int) std::size (names), lightPanelColour,
                               [&] (juce::Graphics& g)
                               {
                                   int y = 10;
                                   for (auto* name : names)
                                   {
                                       g.setColour (juce::Colours::darkgrey);
                                       // The caption keeps one typeface throughout, so the names
                                       // stay readable whatever the samples look like.
                                       g.setFont (juce::Font ("helvetica", 14.0f, juce::Font::plain));
                                       g.drawText (name, 20, y, 200, 20, juce::Justification::centredLeft, false);
                                       g.setColour (juce::Colours::black);
                                       g.setFont (juce::Font (name, 30.0f, juce::Font::plain));
                                       // The sample lines start 20 and 56 below the top of the
                                       // block, clear of the caption.
                                       for (int line = 0; line < 2; ++line)
                                           g.drawText (samples[line], 20, y + 20 + line * lineHeight, 690, lineHeight,
                                                       juce::Justification::centredLeft, false);
                                       // Has to move on by the same blockHeight that the image
                                       // height was worked out from, or the last block would run
                                       // off the picture.
                                       y += blockHeight;
                                   }
                               }));
}

// The four groups share one name and run in this order, so they are made together.
ScreenshotRegistration lookAndFeel ("lookandfeel",
                                    [] (ScreenshotContext& context)
                                    {
                                        shootButtons (context);
                                        shootSliders (context);
                                        shootComboBoxAndMenu (context);
                                        shootOthers (context);
                                    });
ScreenshotRegistration skins ("skins", shootSkins);
ScreenshotRegistration typefaces ("typefaces", shootTypefaces);
} // namespace
