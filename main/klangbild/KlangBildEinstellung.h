#pragma once

#include "main/panel/SBindung.h"

#include <QString>

class SPanelVorgaben;

// The visualiser's five display settings, each bound to its options key.
// A field reads the stored value, or its default while the key is absent;
// writing stores the value. The defaults given here are never written.
// Main thread.
class KlangBildEinstellung {
public:
    explicit KlangBildEinstellung(SPanelVorgaben& vorgaben, QString stil = "balken",
                                  QString farbe = "feuerEis", QString reaktion = "puls", double dunkel = 0.4,
                                  QString auswahl = {});

    static constexpr const char* stilSchluessel = "klangbildStil";
    static constexpr const char* farbeSchluessel = "klangbildFarbe";
    static constexpr const char* reaktionSchluessel = "klangbildReaktion";
    static constexpr const char* dunkelSchluessel = "klangbildDunkel";
    static constexpr const char* auswahlSchluessel = "klangbildAuswahl";

    QString stil() const;
    QString farbe() const;
    QString reaktion() const;
    double dunkel() const;
    QString auswahl() const;

    void setzeStil(const QString& wert);
    void setzeFarbe(const QString& wert);
    void setzeReaktion(const QString& wert);
    void setzeDunkel(double wert); // a value that is not a finite number is not stored
    void setzeAuswahl(const QString& wert);

    SBindung<QString> stilBindung();
    SBindung<QString> farbeBindung();
    SBindung<QString> reaktionBindung();
    SBindung<double> dunkelBindung();
    SBindung<QString> auswahlBindung();

private:
    SPanelVorgaben& v_;
    QString stil_, farbe_, reaktion_;
    double dunkel_;
    QString auswahl_;
};
