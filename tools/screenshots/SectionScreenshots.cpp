// A section frame with a header and a few rows of widgets, laid out by the row grid.

#include "pages/sections/RowLayout.h"
#include "pages/sections/SectionComponent.h"
#include "tools/screenshots/ShotController.h"
#include "ui/widgets/KVHeaderComponent.h"
#include "ui/widgets/KVMeterSlider.h"
#include "ui/widgets/KVSlider.h"

namespace
{
// Builds a section from ordinary widgets and writes it as the picture section_frame. The
// registration runs its lambda with a ScreenshotContext; withShotController supplies a throwaway
// controller, and a ShotSection is made on it. The constructor creates every widget first, because
// the later setSize call triggers resized(), which hands them all to the row grid.
struct ShotSection : SectionComponent, KVHeaderListener
{
    // The add... helpers return raw pointers and these members take ownership. They are destroyed
    // before the SectionComponent base, so no widget outlives it.
    std::unique_ptr<KVHeaderComponent> header;
    std::unique_ptr<juce::Label> gainTitle, modeTitle, levelTitle, pluginTitle;
    std::unique_ptr<KVSlider> gain;
    std::unique_ptr<juce::TextButton> monoButton, polyButton, showButton;
    std::unique_ptr<KVMeterSlider> level;
    std::unique_ptr<juce::ComboBox> plugin;

    explicit ShotSection (KorvaneInterface& controller)
        : SectionComponent (controller, true)
    {
        header.reset (addHeader ("MIDI output", this));
        gainTitle.reset (addTitleLabel ("Velocity gain"));
        gain.reset (addSlider (nullptr, 0, 12, 1, "", true));
        modeTitle.reset (addTitleLabel ("Mode"));
        monoButton.reset (addToggleButton (nullptr, "Mono", 1, ""));
        polyButton.reset (addToggleButton (nullptr, "Poly", 1, ""));
        polyButton->setToggleState (true, juce::dontSendNotification);
        levelTitle.reset (addTitleLabel ("Level"));
        level.reset (addMeterSlider (nullptr, ""));
        pluginTitle.reset (addTitleLabel ("Instrument"));
        showButton.reset (addTextButton (nullptr, "Show", ""));
        plugin.reset (addComboBox (nullptr, ""));
        // The item id must not be 0, which a ComboBox reserves for "nothing selected";
        // setSelectedId below names the same id 1.
        plugin->addItem ("Sampler", 1);
        plugin->setSelectedId (1, juce::dontSendNotification);
    }

    void headerButtonClicked() override {}

    void resized() override
    {
        // A fresh grid for each call, so a second resize starts again from the top instead of
        // continuing below the previous rows.
        RowLayout grid;
        grid.width = getWidth();
        layoutRows (grid, 0);
        grid.placeHeader (header.get());
        grid.placeRow (gainTitle.get(), gain.get());
        grid.placeRow (modeTitle.get(), monoButton.get(), polyButton.get());
        grid.placeRow (levelTitle.get(), level.get());
        grid.placeRow (pluginTitle.get(), plugin.get());
        // Goes last because it is given pluginTitle, which the row above has just placed.
        grid.placeShowButton (showButton.get(), pluginTitle.get());
    }
};

const ScreenshotRegistration sections ("sections",
                                       [] (ScreenshotContext& context)
                                       {
                                           withShotController (context,
                                                               [&context] (KorvaneInterface& controller)
                                                               {
                                                                   // Lives only inside this callback, so it is gone
                                                                   // before withShotAudioSystem detaches the audio
                                                                   // system and destroys the controller.
                                                                   ShotSection section (controller);
                                                                   section.setSize (315, 135);
                                                                   context.write ("section_frame", section);
                                                               });
                                       });
} // namespace
