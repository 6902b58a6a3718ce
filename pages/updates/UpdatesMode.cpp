#include "pages/updates/UpdatesMode.h"

#include "app/controller/KorvaneInterface.h"
#include "app/controller/ProductIdentity.h"
#include "app/controller/ServerAddress.h"
#include "engine/files/FileSafety.h"
#include "engine/files/UserFolderChildren.h"
#include "pages/LogoComponent.h"
#include "pages/MainComponent.h"
#include "pages/updates/UpdateChecker.h"
#include "ui/widgets/OMProgressBar.h"

namespace
{
/** https on the server's own host and port (or the same loopback http server, in tests). */
bool isOnServer (const juce::URL& address, const juce::URL& server)
{
    return ServerAddress::isAcceptable (address) && HttpGet::isSameServer (address, server);
}

/** Places a label in its row. The look and feel draws a label's text as high as the label, so a text
    wider than the room it has before the next control (or the page's edge) gets a lower label, centred
    in the row, instead of being cut off or running under a button. */
void placeInRow (juce::Label& label, juce::Rectangle<int> row, int room)
{
    const auto font =
        juce::Font (label.getLookAndFeel().getTypefaceForFont (label.getFont())).withHeight ((float) row.getHeight());
    const auto textWidth = font.getStringWidthFloat (label.getText());
    const auto available = (float) (room - label.getBorderSize().getLeftAndRight());
    auto height = row.getHeight();
    if (textWidth > available && available > 0.0f)
        height = juce::jmax (8, (int) ((float) row.getHeight() * available / textWidth));
    label.setBounds (row.withSizeKeepingCentre (row.getWidth(), height));
}
} // namespace

UpdatesMode::UpdatesMode (MainComponent& owner, KorvaneInterface& controllerToUse, const juce::String& version,
                          const juce::StringArray& whatsNew, const juce::String& address, const juce::String& sha256)
    : KVComponent (owner.getResources(), false)
    , mainComponent (owner)
    , controller (controllerToUse)
    , versionText (version)
    , downloadAddress (address)
    , expectedSha256 (sha256)
{
    controller.stopRecognition();
    setName ("Updates");

    // The package's file name is made from the version, so only a plain version gives one: "*" or "/"
    // in a version from the server could otherwise name another file.
    const auto name =
        UpdateChecker::isValidVersionText (versionText) ? getUpdateArchiveName (versionText) : juce::String();
    archiveName = FileSafety::isSafeName (name) ? name : juce::String();

    for (const auto& line : whatsNew)
        whatsNewLabels.add (makeLabel (line, "whatsNew" + juce::String (whatsNewLabels.size())))
            ->setJustificationType (juce::Justification::centred);

    if (versionText.isNotEmpty())
    {
        newVersionLabel.reset (makeLabel ("New Version", "newVersion"));
        newVersionLogo = std::make_unique<LogoComponent> (controller, versionText);
        newVersionLogo->setComponentID ("newVersionLogo");
        addAndMakeVisible (*newVersionLogo);
        downloadStepLabel.reset (makeLabel (juce::String (1) + ". Download", "downloadStep"));
        readyLabel.reset (makeLabel ("Ready To Install", "ready"));
        installStepLabel.reset (makeLabel (juce::String (2) + ". Install", "installStep"));
        downloadButton.reset (addTextButton (
            this, "Download", "Download the new " + controller.getProductName() + " package", "download"));
        installButton.reset (addTextButton (this, "Install", "Move files to appropriate locations", "install"));
        installButton->setEnabled (false);
        progressBar = std::make_unique<OMProgressBar>();
        progressBar->setComponentID ("progress");
        addChildComponent (*progressBar);
    }

    currentVersionLabel.reset (makeLabel ("Your Current Version", "currentVersion"));
    currentVersionLogo = std::make_unique<LogoComponent> (controller, juce::String());
    currentVersionLogo->setComponentID ("currentVersionLogo");
    addAndMakeVisible (*currentVersionLogo);
    stayLabel.reset (makeLabel ("Stay with the old version", "stay"));
    continueButton.reset (addTextButton (this, "Continue", "Exit this screen...", "continue"));

    downloader.setListener (this);
    refresh();
}

UpdatesMode::~UpdatesMode()
{
    controller.startRecognition();
    downloader.setListener (nullptr);
}

juce::Label* UpdatesMode::makeLabel (const juce::String& text, const juce::String& componentID)
{
    auto* label = addLabel (text, {}, "bebas", componentID);
    label->setColour (juce::Label::textColourId, juce::Colour (dimTextColour));
    return label;
}

//==============================================================================
void UpdatesMode::refresh()
{
    const bool present = archiveFile.existsAsFile();
    const bool busy = downloader.isDownloading();

    if (downloadStepLabel != nullptr)
    {
        downloadStepLabel->setColour (juce::Label::textColourId, juce::Colour (dimTextColour));
        // Hidden under the progress bar too, whose unfilled part would show it through.
        downloadButton->setVisible (! present && ! busy);
        readyLabel->setVisible (present);
        installStepLabel->setColour (juce::Label::textColourId, juce::Colour (present ? litTextColour : dimTextColour));
        installButton->setEnabled (present);
        progressBar->setVisible (busy);
    }
    repaint();
}

void UpdatesMode::paint (juce::Graphics& g)
{
    // Between the two version columns, from y 300 or, when three or more lines of what's new reach
    // lower, from below the last of them, so that the line never runs through a headline.
    g.setColour (juce::Colour (dimTextColour));
    const auto top = (float) juce::jmax (300, headlinesBottom());
    g.drawVerticalLine (getWidth() / 2, top, 600.0f);
}

void UpdatesMode::resized()
{
    const int w = getWidth();
    const int b = headlinesBottom();
    const int h = w / 2;
    // The step labels share their rows with the buttons at x 280 (and h + 280).
    constexpr int roomBeforeButtons = 280 - 60;

    for (int i = 0; i < whatsNewLabels.size(); ++i)
        placeInRow (*whatsNewLabels[i], {0, 80 + 80 * i, w, 80}, w);

    if (newVersionLabel != nullptr)
    {
        placeInRow (*newVersionLabel, {60, b + 110, w, 24}, h - 60);
        newVersionLogo->setBounds (68, b + 139, h - 76, 29);
        placeInRow (*downloadStepLabel, {60, b + 197, w, 24}, roomBeforeButtons);
        downloadButton->setBounds (280, b + 197, 130, 24);
        progressBar->setBounds (280, b + 197, 130, 24);
        // Over the download button's place, a little wider, so the words keep room at their ends.
        placeInRow (*readyLabel, {272, b + 197, 146, 24}, 146);
        placeInRow (*installStepLabel, {60, b + 226, w, 24}, roomBeforeButtons);
        installButton->setBounds (280, b + 226, 130, 24);
    }

    placeInRow (*currentVersionLabel, {h + 60, b + 110, w, 24}, w - h - 60);
    currentVersionLogo->setBounds (h + 68, b + 139, w - h - 76, 29);
    if (installButton != nullptr)
    {
        placeInRow (*stayLabel, {h + 60, b + 197, 520, 24}, roomBeforeButtons);
        continueButton->setBounds (h + 280, b + 197, 130, 24);
    }
}

//==============================================================================
void UpdatesMode::buttonClicked (juce::Button* button)
{
    if (button == downloadButton.get())
        startDownload();
    else if (button == installButton.get())
    {
        showCard ("Install the new version",
                  "The update was downloaded to: " + archiveFile.getFullPathName() +
                      ".\nThis location has just opened in your file browser. You should manually overwrite your "
                      "old version of " +
                      controller.getProductName() + " with this new one.");
        controller.openFolder (archiveFile.getParentDirectory());
    }
    else if (button == continueButton.get())
        mainComponent.setMode (
            MainComponent::startupMode); // the first tab; deletes this page after the click has returned
}

void UpdatesMode::startDownload()
{
    if (downloadAddress.isEmpty() || downloader.isDownloading())
        return;

    const juce::URL address (downloadAddress);
    // Only the maker's own server, over https (or the loopback server of a test): an address from the
    // update information could otherwise point anywhere.
    if (! isOnServer (address, controller.getServerAddress()))
    {
        showCard ("Download refused", "The update is not offered on " + controller.getServerDisplayText() +
                                          ", so it was not downloaded: " + downloadAddress);
        return;
    }
    if (archiveName.isEmpty())
    {
        showCard ("Download refused", "The offered version " + versionText.quoted() + " is not a version number.");
        return;
    }
    if (! downloader.startDownload (address, controller.getUserDirectory (UserFolderChildren::updates)))
    {
        showCard ("Harddrive Access Error",
                  getWriteErrorText (controller.getUserDirectory (UserFolderChildren::updates)));
        return;
    }

    mainComponent.disableModeTabs();
    continueButton->setEnabled (false);
    refresh();
}

//==============================================================================
void UpdatesMode::downloadProgress (float fraction)
{
    if (std::abs (progressBar->progress - fraction) >= 0.05f)
        progressBar->progress = fraction;
    progressBar->repaint();
}

void UpdatesMode::downloadEnded()
{
    continueButton->setEnabled (true);
    mainComponent.enableModeTabs();
}

void UpdatesMode::responseReceived (const juce::String& path, int statusCode, const juce::File& received,
                                    const juce::String& sha256)
{
    downloadEnded();
    if (statusCode == 200)
    {
        // Any other address is not a package: it is not kept.
        if (path.endsWithIgnoreCase (".zip"))
            savePackage (received, sha256);
    }
    else if (statusCode == 203)
        showCard ("Server is busy", "Server is very busy serving downloads right now, please try later.");
    else
        showCard ("Invalid Request", "How did this happen? Please let us know.");
    refresh();
}

void UpdatesMode::noResponse()
{
    downloadEnded();
    showCard ("Connection Error", "Server did not respond. Are you connected to the Internet?");
    refresh();
}

void UpdatesMode::downloadRefused (const juce::String& reason)
{
    downloadEnded();
    showCard ("Download refused", "The update was not downloaded: " + reason + ". Please let us know.");
    refresh();
}

//==============================================================================
juce::String UpdatesMode::getWriteErrorText (const juce::File& file)
{
    return "Could not write update file to: " + file.getFullPathName() +
           ". Seems like a disk permission problem. Please let us know if this happened.";
}

void UpdatesMode::showCard (const juce::String& title, const juce::String& text)
{
    mainComponent.showMessage (title, text, 0, nullptr);
}

bool UpdatesMode::writePackage (const juce::File& target, const juce::File& received)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || FileSafety::resolveInside (folder, target) == juce::File())
        return false;
    const auto result = FileSafety::copyAtomically (received, target);
    if (result.failed())
        controller.log ("Update package not saved: " + result.getErrorMessage());
    return result.wasOk() && target.existsAsFile();
}

void UpdatesMode::savePackage (const juce::File& received, const juce::String& sha256)
{
    const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");

    // Checked before anything is written, so that a damaged package never replaces a good one (and a
    // package saved before stays offered for installing).
    if (expectedSha256.isEmpty() || sha256 != expectedSha256 || juce::ZipFile (received).getNumEntries() == 0)
    {
        controller.log ("Update download " + archiveName + " has the checksum " + sha256 + ", expected " +
                        (expectedSha256.isEmpty() ? juce::String ("none") : expectedSha256));
        showCard ("Broken download",
                  "Could not write update file to: " + downloads.getChildFile (archiveName).getFullPathName() +
                      ". Do you have an unstable internet connection?");
        return;
    }

    // The Downloads folder first; when it cannot be written (or does not exist), the private folder. The
    // package is copied in pieces: it can be large, and this is the message thread.
    auto target = downloads.getChildFile (archiveName);
    if (! writePackage (target, received))
    {
        target = controller.getUserDirectory (UserFolderChildren::updates).getChildFile (archiveName);
        if (! writePackage (target, received))
        {
            showCard ("Harddrive Access Error", getWriteErrorText (target));
            return;
        }
        showCard ("Update was downloaded",
                  "However, it wasn't possible to put it in your Downloads folder (perhaps a permission problem), so "
                  "it has been downloaded to this applications data folder.");
    }
    archiveFile = target;
}
