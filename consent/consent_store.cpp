/*
 * Keeps the choice as text under one fixed preference, so that a refusal can be told from a
 * question never answered.
 */
#include "consent/consent_store.h"

#include "platform/prefs/prefs.h"

namespace drn {

std::optional<std::string> readConsent(const Prefs& prefs) {
  return prefs.get(kConsentCategory, kConsentKey);
}

void writeConsent(Prefs& prefs, bool agreed) {
  prefs.set(kConsentCategory, kConsentKey, agreed ? "true" : "false");
}

bool consentFlag(const std::optional<std::string>& stored) { return stored && *stored == "true"; }

}  // namespace drn
