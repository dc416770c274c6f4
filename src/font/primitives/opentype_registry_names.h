// The transcribed rows of the OpenType layout tag registry (tag text and
// registry name), read by the registry module when it builds its tables.
#pragma once

namespace quillane {

struct TRegistryName {
  const char* Tag;   // four characters, blank-padded
  const char* Name;  // UTF-8
};

extern const TRegistryName kScriptRegistryNames[174];
extern const TRegistryName kLanguageRegistryNames[634];
extern const TRegistryName kFeatureRegistryNames[250];

}  // namespace quillane
