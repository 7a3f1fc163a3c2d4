// The updater's own texts.
#pragma once

namespace nord5::update {

// Format in update_service.cpp fills the first %s with the description's version text.
inline constexpr const char* kNewVersionQuestion = "Detected new program version v%s. Update?";
inline constexpr const char* kNotDetected = "New program version not detected";
inline constexpr const char* kRebootQuestion = "Reboot program now ?";
inline constexpr const char* kNotVerified =
    "The new program version could not be verified. Nothing was installed.";
inline constexpr const char* kDescriptionNotVerified =
    "The update information could not be verified. No update was offered.";
inline constexpr const char* kNoUpdateServer =
    "This program build has no update server. It cannot check for or download new versions.";
// %s receives the full update folder path.
inline constexpr const char* kUpdateFolderNotPrivate =
    "The update folder \"%s\" is not yours alone (it belongs to another user, or others may "
    "write to it). Updates are not checked.";
// %s receives the path the new program was saved to.
inline constexpr const char* kNotInstallable =
    "The new program version was saved as \"%s\". It was not installed, because the program's "
    "folder cannot be written.";
// Used as both the local file name and the name on the file server, so the description is fetched
// under this name whatever its download address says.
inline constexpr const char* kDescriptionFileName = "VARMELINOX_NORD5_User_config.txt";
inline constexpr const char* kSettingsFileName = "VARMELINOX_NORD5_User_config.ini";
// Folder of the update material on the file server.
inline constexpr const char* kServerFolder = "VARMELINOX/";
inline constexpr const char* kUpdateSubfolder = "updates/";

}  // namespace nord5::update
