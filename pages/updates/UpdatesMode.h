#pragma once

#include "pages/updates/UpdateDownloader.h"
#include "ui/widgets/KVComponent.h"

class KorvaneInterface;
class LogoComponent;
class MainComponent;
class OMProgressBar;

/** The "Updates" page, shown when a newer version is offered: what is new, the new and the running
    version side by side, and two steps: download the package (with progress) and find it on disk to
    install it by hand. Nothing is ever run or installed by the program.

    The package is taken only from the maker's server (https, on the host of the "serveraddress"
    setting), only when its SHA-256 matches the update information and it is a zip archive with
    entries; it is then written atomically to the Downloads folder in the home folder, or, when that
    cannot be written, to the private "Updates" folder beside the settings. Recognition is off while
    the page exists. Message thread only.
*/
class UpdatesMode : public KVComponent, public juce::Button::Listener, public UpdateDownloader::Listener
{
public:
    UpdatesMode (MainComponent& mainComponent, KorvaneInterface& controller, const juce::String& versionText,
                 const juce::StringArray& whatsNew, const juce::String& downloadAddress, const juce::String& sha256);
    ~UpdatesMode() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void downloadProgress (float fraction) override;
    void responseReceived (const juce::String& path, int statusCode, const juce::File& received,
                           const juce::String& sha256) override;
    void noResponse() override;
    void downloadRefused (const juce::String& reason) override;

    /** Updates the step labels and buttons from what is on disk and whether a download runs. */
    void refresh();

    //==============================================================================
    UpdateDownloader& getDownloader() noexcept { return downloader; }
    /** The folder the package was saved in, and the package; empty until one has been saved. */
    const juce::File& getArchiveFile() const noexcept { return archiveFile; }
    const juce::String& getArchiveName() const noexcept { return archiveName; }

    /** Dark grey, for text that is not the current step, and light grey for the step that is. */
    static constexpr juce::uint32 dimTextColour = 0xff8c8c8c, litTextColour = 0xffd3d3d3;

private:
    /** Where the headlines of what's new end: 80 px for the title, then 80 a line. */
    int headlinesBottom() const noexcept { return 80 + 80 * whatsNewLabels.size(); }
    juce::Label* makeLabel (const juce::String& text, const juce::String& componentID);
    void startDownload();
    void savePackage (const juce::File& received, const juce::String& sha256);
    /** Writes the package atomically to target, which must lie inside its folder. */
    bool writePackage (const juce::File& target, const juce::File& received);
    void showCard (const juce::String& title, const juce::String& text);
    void downloadEnded();
    static juce::String getWriteErrorText (const juce::File& file);

    UpdateDownloader downloader;
    MainComponent& mainComponent;
    KorvaneInterface& controller;
    juce::OwnedArray<juce::Label> whatsNewLabels;
    std::unique_ptr<juce::Label> newVersionLabel, currentVersionLabel, downloadStepLabel, readyLabel, installStepLabel,
        stayLabel;
    std::unique_ptr<juce::TextButton> downloadButton, installButton, continueButton;
    std::unique_ptr<OMProgressBar> progressBar;
    std::unique_ptr<LogoComponent> newVersionLogo, currentVersionLogo;
    juce::File archiveFile;
    const juce::String versionText, downloadAddress, expectedSha256;
    juce::String archiveName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesMode)
};
