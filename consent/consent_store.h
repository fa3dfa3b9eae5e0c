#pragma once
// The ad-consent choice: preference category "app", key `myString`, "true" or "false"; no value
// until a choice has been stored.
#include <optional>
#include <string>

namespace drn {

class Prefs;

inline constexpr const char* kConsentCategory = "app";
inline constexpr const char* kConsentKey = "myString";

std::optional<std::string> readConsent(const Prefs& prefs);
// The result of the write is not examined by any writer.
void writeConsent(Prefs& prefs, bool agreed);
// True exactly when the stored text is "true".
bool consentFlag(const std::optional<std::string>& stored);

}  // namespace drn
