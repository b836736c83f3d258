// The program: load every subsystem, set up the control class, start the system and run it frame
// after frame until it stops (the user closed the preview window). A failure while starting or
// running stops everything and ends the program with that failure; a failure while loading ends
// it at once.
#include <exception>
#include <iostream>

#include "common/errors.hpp"
#include "vexmoro_api.hpp"

namespace {

// Reports an unhandled failure the way the console shows one: its kind, then its message.
int fail_with(const std::exception& e) {
    if (const auto* error = dynamic_cast<const vexmoro::Error*>(&e)) {
        std::cerr << error->kind() << ": " << error->what() << std::endl;
    } else {
        std::cerr << "Error: " << e.what() << std::endl;
    }
    return 1;
}

}  // namespace

int main() {
    using vexmoro::VexmoroAPI;
    try {
        vexmoro::load_package();
        VexmoroAPI::define();
    } catch (const std::exception& e) {
        return fail_with(e);
    }

    try {
        VexmoroAPI::start();
        while (VexmoroAPI::get_state()) VexmoroAPI::run();
        std::cout << "VX Stopped" << std::endl;
    } catch (const std::exception& e) {
        try {
            VexmoroAPI::_stop();
        } catch (const std::exception& during_stop) {
            fail_with(e);
            return fail_with(during_stop);
        }
        std::cout << "VX Exception Stopped" << std::endl;
        return fail_with(e);
    }
    return 0;
}
