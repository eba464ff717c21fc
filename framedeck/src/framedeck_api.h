#pragma once

// Marks the classes and functions that libframedeck.so exports; everything else stays hidden.
#define FRAMEDECK_API __attribute__((visibility("default")))
