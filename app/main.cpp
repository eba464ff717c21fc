// libApp.so's entry: the embedder calls it on the GUI thread with the host's main window. Until the editor's
// screens exist it only puts an empty root widget into the window.
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include "embedder/app_entry.h"

namespace {
// The App's root widget; the window owns it, so it may already be gone when the App shuts down.
QPointer<QWidget> appRoot;  // GUI thread
}  // namespace

extern "C" __attribute__((visibility("default"))) int cutloom_app_main(embedder::AppContext* context) {
    if (context == nullptr || context->window == nullptr) return 2;
    try {
        auto* root = new QWidget(context->window);
        root->setObjectName(QStringLiteral("appRoot"));
        context->window->setCentralWidget(root);  // the window owns it
        appRoot = root;
    } catch (...) {
        return 3;  // nothing may escape into the host
    }
    return 0;
}

// Called once before the engine goes: nothing of the App may call the embedder afterwards.
extern "C" __attribute__((visibility("default"))) void cutloom_app_shutdown(embedder::AppContext*) {
    delete appRoot.data();
}
