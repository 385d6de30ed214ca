#pragma once

#include <QString>

namespace common {

// The program's one settings place: everything the program must know but no user
// chooses. Built-in defaults below; an optional `settings.json` in the program folder
// (an object of text values under the same keys) overrides any of them, so a packager
// or a test can point the program elsewhere without recompiling.
namespace setting {
// Repository of the content library and of the web front end.
inline constexpr char REPO_OWNER[] = "repo_owner";
inline constexpr char REPO_NAME[] = "repo_name";
inline constexpr char API_HOST[] = "api_host"; // the repository service's REST API
inline constexpr char RAW_HOST[] = "raw_host"; // its raw-content service
// Java runtime download API (scheme and host, no trailing slash).
inline constexpr char JAVA_API_BASE[] = "java_api_base";
// FFDec release download location; "/version25.0.0/ffdec_25.0.0.zip" is appended.
inline constexpr char FFDEC_RELEASE_BASE[] = "ffdec_release_base";
// The release record that publishes the archive's digest when none is pinned.
inline constexpr char FFDEC_RELEASE_API[] = "ffdec_release_api";
// Pinned SHA-256 (hex) of ffdec_25.0.0.zip; empty: take the published digest.
inline constexpr char FFDEC_ZIP_SHA256[] = "ffdec_zip_sha256";
// SHA-256 (hex) of the six-digit developer-mode code; the code itself is never stored.
inline constexpr char DEV_MODE_PASSCODE_SHA256[] = "dev_mode_passcode_sha256";
// An extra PEM certificate file to trust for HTTPS (empty: system store only).
inline constexpr char EXTRA_CA_CERTIFICATES[] = "extra_ca_certificates";
} // namespace setting

// The value of a setting: an override, else settings.json, else the default.
QString setting_value(const char *key);

// Replaces a value for the rest of the run (tests); an empty text restores the default.
void override_setting(const char *key, const QString &value);

// Forgets what was read from settings.json and the overrides, so the next read starts over.
void reset_settings();

} // namespace common
