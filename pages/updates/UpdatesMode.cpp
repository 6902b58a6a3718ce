#include "pages/updates/UpdatesMode.h"

#include "app/KorvaneInterface.h"
#include "app/ProductIdentity.h"
#include "app/ServerAddress.h"
#include "engine/files/FileSafety.h"
#include "pages/MainComponent.h"
#include "pages/LogoComponent.h"
#include "pages/updates/UpdateChecker.h"
#include "ui/widgets/OMProgressBar.h"

namespace
{
/** https on the server's own host and port (or the same loopback http server, in tests). */
bool isOnServer (const juce::URL& address, const juce::URL& server)
{
    return ServerAddress::isAcceptable (address) && HttpGet::isSameServer (address, server);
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
        whatsNewLabels.add (makeLabel (line))->setJustificationType (juce::Justification::centred);

    if (versionText.isNotEmpty())
    {
        newVersionLabel.reset (makeLabel ("New Version"));
        newVersionLogo = std::make_unique<LogoComponent> (controller, versionText);
        addAndMakeVisible (*newVersionLogo);
        downloadStepLabel.reset (makeLabel (juce::String (1) + ". Download"));
        readyLabel.reset (makeLabel ("Ready To Install"));
        installStepLabel.reset (makeLabel (juce::String (2) + ". Install"));
        downloadButton.reset (
            addTextButton (this, "Download", "Download the new " + controller.getProductName() + " package"));
        installButton.reset (addTextButton (this, "Install", "Move files to appropriate locations"));
        installButton->setEnabled (false);
        progressBar = std::make_unique<OMProgressBar>();
        addChildComponent (*progressBar);
    }

    currentVersionLabel.reset (makeLabel ("Your Current Version"));
    currentVersionLogo = std::make_unique<LogoComponent> (controller, juce::String());
    addAndMakeVisible (*currentVersionLogo);
    stayLabel.reset (makeLabel ("Stay with the old version"));
    continueButton.reset (addTextButton (this, "Continue", "Exit this screen..."));

    downloader.setListener (this);
    refresh();
}

UpdatesMode::~UpdatesMode()
{
    controller.startRecognition();
    downloader.setListener (nullptr);
}

juce::Label* UpdatesMode::makeLabel (const juce::String& text)
{
    auto* label = addLabel (text, {}, "bebas");
    label->setColour (juce::Label::textColourId, juce::Colour (dimTextColour));
    return label;
}

//==============================================================================
void UpdatesMode::refresh()
{
    const bool present = archiveName.isNotEmpty() && downloadFolder != juce::File() &&
                         downloadFolder.getChildFile (archiveName).existsAsFile();
    const bool busy = downloader.isDownloading();

    if (downloadStepLabel != nullptr)
    {
        downloadStepLabel->setColour (juce::Label::textColourId, juce::Colour (dimTextColour));
        downloadButton->setVisible (! present);
        readyLabel->setVisible (present);
        installStepLabel->setColour (juce::Label::textColourId, juce::Colour (present ? litTextColour : dimTextColour));
        installButton->setEnabled (present);
        progressBar->setVisible (busy);
    }
    repaint();
}

void UpdatesMode::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (dimTextColour));
    g.drawVerticalLine (getWidth() / 2, 300.0f, 600.0f);
}

void UpdatesMode::resized()
{
    const int w = getWidth();
    const int b = 80 + 80 * whatsNewLabels.size();
    const int h = w / 2;

    for (int i = 0; i < whatsNewLabels.size(); ++i)
        whatsNewLabels[i]->setBounds (0, 80 + 80 * i, w, 80);

    if (newVersionLabel != nullptr)
    {
        newVersionLabel->setBounds (60, b + 110, w, 24);
        newVersionLogo->setBounds (68, b + 139, w, 29);
        downloadStepLabel->setBounds (60, b + 197, w, 24);
        for (juce::Component* c : {(juce::Component*) downloadButton.get(), (juce::Component*) progressBar.get(),
                                   (juce::Component*) readyLabel.get()})
            c->setBounds (280, b + 197, 130, 24);
        installStepLabel->setBounds (60, b + 226, w, 24);
        installButton->setBounds (280, b + 226, 130, 24);
    }

    currentVersionLabel->setBounds (h + 60, b + 110, w, 24);
    currentVersionLogo->setBounds (h + 68, b + 139, w, 29);
    if (installButton != nullptr)
    {
        stayLabel->setBounds (h + 60, b + 197, 520, 24);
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
                      ".\nThis location has just openend in your file browser. You should manually overwrite your "
                      "old version of " +
                      controller.getProductName() + " with this new one.");
        controller.openFolder (downloadFolder);
    }
    else if (button == continueButton.get())
        mainComponent.setMode (1); // deletes this page after the click has returned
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
    if (! downloader.startDownload (address, controller.getUserDirectory ("Updates")))
    {
        showCard ("Harddrive Access Error", getWriteErrorText());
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
juce::String UpdatesMode::getWriteErrorText() const
{
    return "Could not write update file to: " + archiveFile.getFullPathName() +
           ". Seems like a disk permission problem. Please let us know if this happened.";
}

void UpdatesMode::showCard (const juce::String& title, const juce::String& text)
{
    mainComponent.showMessage (title, text, 0, nullptr);
}

bool UpdatesMode::writePackage (const juce::File& folder, const juce::MemoryBlock& data)
{
    downloadFolder = folder;
    archiveFile = folder.getChildFile (archiveName);
    return folder.isDirectory() && FileSafety::resolveInside (folder, archiveFile) != juce::File() &&
           FileSafety::writeAtomically (archiveFile, data.getData(), data.getSize()).wasOk();
}

void UpdatesMode::savePackage (const juce::File& received, const juce::String& sha256)
{
    const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    downloadFolder = downloads;
    archiveFile = downloads.getChildFile (archiveName);

    // Checked before anything is written, so that a damaged package never replaces a good one.
    if (expectedSha256.isEmpty() || sha256 != expectedSha256 || juce::ZipFile (received).getNumEntries() == 0)
    {
        controller.log ("Update download " + archiveName + " has the checksum " + sha256 + ", expected " +
                        (expectedSha256.isEmpty() ? juce::String ("none") : expectedSha256));
        showCard ("Broken download", "Could not write update file to: " + archiveFile.getFullPathName() +
                                         ". Do you have an unstable interet connection?");
        downloadFolder = archiveFile = juce::File();
        return;
    }

    juce::MemoryBlock data;
    juce::String error;
    if (FileSafety::readInside (received.getParentDirectory(), received, (size_t) UpdateDownloader::maxBytes, data,
                                error) != FileSafety::ReadStatus::ok)
    {
        controller.log ("Update download could not be read back: " + error);
        showCard ("Harddrive Access Error", getWriteErrorText());
        return;
    }

    if (! writePackage (downloads, data))
    {
        if (! writePackage (controller.getUserDirectory ("Updates"), data))
        {
            showCard ("Harddrive Access Error", getWriteErrorText());
            return;
        }
        showCard ("Update was downloaded",
                  "However, it wasnt possible to put it in your Downloads folder (perhaps a permission problem), so "
                  "it has been downloaded to this applications data folder.");
    }

    if (! archiveFile.existsAsFile())
        showCard ("Harddrive Access Error", getWriteErrorText());
}
