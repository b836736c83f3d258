#include <iostream>

int main() {
    std::cout << "vexmoro_api: the control program is not built yet" << std::endl;
    return 0;
}
