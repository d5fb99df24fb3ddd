// The game a launcher belongs to (the build setting VELMORA_PRODUCT),
// defined beside each executable's trusted keys: with keys, the manifest
// must name it, so one game's signed release is never taken by another's
// launcher.
#pragma once

// "" when the build names none: the manifest's product is then not checked.
const char* builtInProduct();
