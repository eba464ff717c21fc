#pragma once

// Every target builds with hidden visibility; these mark the embedder's public API.
#define EMBEDDER_API __attribute__((visibility("default")))
#define EMBEDDER_QT_API __attribute__((visibility("default")))
