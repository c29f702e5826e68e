#pragma once

#include <stdexcept>

// A recognition step that could not run: no language data, an engine error,
// a cancelled pass, no memory for the image.
class RecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
