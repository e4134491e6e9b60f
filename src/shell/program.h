// The program: start-up steps every run shares, then the mode its first argument names.
#pragma once

namespace velk {

int VelkMain(int argc, char** argv);

}  // namespace velk
