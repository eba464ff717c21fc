# App: libApp.so, the UI library. The embedder loads it from the program's folder and enters it through
# cutloom_app_main and leaves through cutloom_app_shutdown (embedder/include/embedder/app_entry.h); those two
# entries are its only exported names. Everything else is the app_ui layer and those below it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
add_library(App SHARED main.cpp)
target_link_libraries(App PRIVATE app_ui embedder Qt6::Widgets)
target_link_options(App PRIVATE -Wl,--no-undefined)
cutloom_target_defaults(App)
