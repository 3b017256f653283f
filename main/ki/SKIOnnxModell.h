#pragma once

#include "main/ki/SKIModell.h"

#include <filesystem>
#include <memory>

// A network in the ONNX format, run by OpenCV's DNN module: every named input
// the kernel gives is set by name, every output of the graph is computed and
// kept under its tensor name, contiguous in 32-bit floats. Convolutions,
// recurrent layers (LSTM, GRU) and the usual element-wise and shape
// operators load; an operator the library does not know fails the loading.
//
// Threads: not thread-safe; one kernel, one thread at a time.
namespace SKIOnnx {
// The file inside a model folder that makes it an ONNX model.
inline constexpr const char* datei = "modell.onnx";
// Throws SKIModellFehler when the file is unreadable or holds an operator
// the runtime cannot run.
std::unique_ptr<SKIModell> laden(const std::filesystem::path& onnxDatei);
} // namespace SKIOnnx
