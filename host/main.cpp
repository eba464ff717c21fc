// cutloom: the editor's program. Everything happens in the host library; see program/host_application.h.
#include "host_application.h"

int main(int argc, char** argv) {
    return host::runHostApplication(argc, argv);
}
