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
// the runtime cannot run. Fixes the thread count first (faedenFestlegen).
std::unique_ptr<SKIModell> laden(const std::filesystem::path& onnxDatei);

// The threads OpenCV may run a network on, for a machine with `kerne` cores:
// half of them, at most four, at least one. The other half stays with the
// audio threads of every program whose sound passes through us, the GUI and
// the DJ decks; a window that took every core would make them miss their
// cycles. Beyond four threads a window gets hardly faster (bench/ki).
int faedenFuer(unsigned kerne) noexcept;
// Sets OpenCV's thread pool to faedenFuer(the machine's cores), once per
// process; the engine calls it at its start, every loading again (no-op).
void faedenFestlegen();
// The thread count OpenCV runs with now.
int faeden();
} // namespace SKIOnnx
