#include "tests/support/scripted_backend.hpp"
