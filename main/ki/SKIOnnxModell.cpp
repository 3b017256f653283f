/*
 * Runs an ONNX network on the CPU through OpenCV and hands its results out as plain float arrays.
 * laden fixes the thread count, reads the file and wraps the net; vorhersage then sets the inputs
 * by name, computes all outputs in one pass and copies them into felder_, where ausgabe looks them
 * up. OpenCV's exceptions leave loading and prediction as SKIModellFehler.
 */
#include "main/ki/SKIOnnxModell.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class SKIOnnxModell final : public SKIModell {
public:
    explicit SKIOnnxModell(cv::dnn::Net netz) : netz_(std::move(netz)) {
        for (const auto& n : netz_.getUnconnectedOutLayersNames())
            namen_.push_back(n);
        if (namen_.empty()) throw SKIModellFehler("das Netz hat keine Ausgabe");
    }

    void vorhersage(std::span<const Eingabe> eingaben) override {
        try {
            for (const auto& e : eingaben) {
                if (!e.daten || e.form.empty()) throw SKIModellFehler("Eingabe „" + e.name + "“ ist leer");
                std::vector<int> groesse;
                for (auto d : e.form) {
                    // cv::Mat takes its dimensions as int, so a larger one would be mangled by the
                    // cast below.
                    if (d <= 0 || d > INT32_MAX)
                        throw SKIModellFehler("Eingabe „" + e.name + "“ hat die falsche Form");
                    groesse.push_back(int(d));
                }
                // The library reads the input and copies it into its own blob.
                netz_.setInput(
                    cv::Mat(int(groesse.size()), groesse.data(), CV_32F, const_cast<float*>(e.daten)),
                    e.name);
            }
            std::vector<cv::Mat> aus;
            // The results come back in the order of namen_, which is what pairs index i with its
            // name below.
            netz_.forward(aus, namen_);
            for (std::size_t i = 0; i < aus.size() && i < namen_.size(); ++i)
                uebernehmen(felder_[namen_[i]], aus[i]);
        } catch (const cv::Exception& e) {
            throw SKIModellFehler(std::string("Netz: ") + e.what());
        }
    }

    // Null for a name that no run has produced. Map nodes do not move, so the pointer survives
    // later runs, but the next vorhersage overwrites what it points to.
    const SKIFeld* ausgabe(std::string_view name) const override {
        const auto it = felder_.find(std::string(name));
        return it == felder_.end() ? nullptr : &it->second;
    }

private:
    // Copies the blob, so the field does not depend on memory the net may reuse in its next run.
    static void uebernehmen(SKIFeld& f, const cv::Mat& m) {
        cv::Mat q = m;
        if (q.depth() != CV_32F) q.convertTo(q, CV_32F);
        // The single memcpy below needs the elements without gaps.
        if (!q.isContinuous()) q = q.clone();
        f.halb = false;
        f.form.assign(q.size.p, q.size.p + q.dims);
        f.schritte.assign(f.form.size(), 1);
        // Strides count elements, with the last dimension packed: form {1, 4, 100} gives {400,
        // 100, 1}.
        for (int d = int(f.form.size()) - 2; d >= 0; --d)
            f.schritte[d] = f.schritte[d + 1] * f.form[d + 1];
        const std::size_t n = q.total() * std::size_t(q.channels());
        f.f32.resize(n);
        std::memcpy(f.f32.data(), q.ptr<float>(), n * sizeof(float));
    }

    cv::dnn::Net netz_;
    std::vector<cv::String> namen_;
    std::map<std::string, SKIFeld, std::less<>> felder_;
};

} // namespace

int SKIOnnx::faedenFuer(unsigned kerne) noexcept {
    // 6 cores give 3 threads and 16 give 4; a reported 0, which hardware_concurrency may return
    // for unknown, gives 1.
    return int(std::clamp(kerne / 2, 1u, 4u));
}

void SKIOnnx::faedenFestlegen() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { cv::setNumThreads(faedenFuer(std::thread::hardware_concurrency())); });
}

int SKIOnnx::faeden() {
    return cv::getNumThreads();
}

std::unique_ptr<SKIModell> SKIOnnx::laden(const std::filesystem::path& onnxDatei) {
    faedenFestlegen();
    try {
        cv::dnn::Net netz = cv::dnn::readNetFromONNX(onnxDatei.string());
        if (netz.empty()) throw SKIModellFehler("„" + onnxDatei.filename().string() + "“ enthält kein Netz");
        // Keeps the run on OpenCV's own CPU code, the one whose threads faedenFestlegen limits.
        netz.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        netz.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        return std::make_unique<SKIOnnxModell>(std::move(netz));
    } catch (const cv::Exception& e) {
        throw SKIModellFehler("„" + onnxDatei.filename().string() + "“ ist nicht ladbar: " + e.what());
    }
}
