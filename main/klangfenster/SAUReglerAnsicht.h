#pragma once

#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QSlider;
class SAUInstanz;

// The generic editor of a plug-in: its first 24 controls, each a label
// ("name: value unit") over a slider, or a switch for on/off controls. Main
// thread.
class SAUReglerAnsicht : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maxRegler = 24;
    static constexpr int schritte = 1000;

    // geaendert is called with the control's number and new value whenever
    // the user moves one; the view shows what the instance then reports.
    SAUReglerAnsicht(std::shared_ptr<SAUInstanz> instanz, std::function<void(int, float)> geaendert,
                     QWidget* eltern = nullptr);
    ~SAUReglerAnsicht() override;

    // Re-reads every shown value from the instance.
    void aktualisiere();

    // For tests: the rows shown, in order.
    int zeilen() const { return static_cast<int>(zeilen_.size()); }
    QSlider* schieber(int zeile) const { return zeilen_[static_cast<std::size_t>(zeile)].schieber; }
    QCheckBox* schalter(int zeile) const { return zeilen_[static_cast<std::size_t>(zeile)].schalter; }
    QLabel* beschriftung(int zeile) const { return zeilen_[static_cast<std::size_t>(zeile)].label; }

    // The slider range of a control and the mapping between position and value.
    struct Bereich {
        float minimum, maximum;
        bool logarithmisch, ganzzahl;
        float wert(int position) const;
        int position(float wert) const;
    };

private:
    struct Zeile {
        int regler;
        Bereich bereich;
        QLabel* label = nullptr;
        QSlider* schieber = nullptr;
        QCheckBox* schalter = nullptr;
    };
    void zeige(const Zeile& z);

    std::shared_ptr<SAUInstanz> instanz_;
    std::function<void(int, float)> geaendert_;
    std::vector<Zeile> zeilen_;
};
