#pragma once
// Base exception of the fiscal units.
#include <stdexcept>

class EFisException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
