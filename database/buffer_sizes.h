#pragma once
// Buffer sizes; a text fits a buffer with its terminating NUL.

#include <cstddef>

constexpr std::size_t kPathBufferSize = 720;
constexpr std::size_t kNameBufferSize = 360;
constexpr std::size_t kFieldBufferSize = 4500;
constexpr std::size_t kPageUrlBufferSize = 2800;
