/*
 * Reads and writes go straight through to the SPanelVorgaben store under the five keys; this
 * object keeps only the fallback values and caches nothing it reads. The bindings wrap the same
 * getters and setters, so a bound control follows the same rules as a direct call.
 */
#include "main/klangbild/KlangBildEinstellung.h"

#include "main/panel/SPanelTeile.h"

#include <cmath>

// Only a reference to the store is kept, so the store must outlive this object.
KlangBildEinstellung::KlangBildEinstellung(SPanelVorgaben& vorgaben, QString stil, QString farbe,
                                           QString reaktion, double dunkel, QString auswahl)
    : v_(vorgaben), stil_(std::move(stil)), farbe_(std::move(farbe)), reaktion_(std::move(reaktion)),
      dunkel_(dunkel), auswahl_(std::move(auswahl)) {}

QString KlangBildEinstellung::stil() const {
    return v_.text(stilSchluessel, stil_);
}
QString KlangBildEinstellung::farbe() const {
    return v_.text(farbeSchluessel, farbe_);
}
QString KlangBildEinstellung::reaktion() const {
    return v_.text(reaktionSchluessel, reaktion_);
}
double KlangBildEinstellung::dunkel() const {
    return v_.zahl(dunkelSchluessel, dunkel_);
}
QString KlangBildEinstellung::auswahl() const {
    return v_.text(auswahlSchluessel, auswahl_);
}

void KlangBildEinstellung::setzeStil(const QString& w) {
    v_.setzeText(stilSchluessel, w);
}
void KlangBildEinstellung::setzeFarbe(const QString& w) {
    v_.setzeText(farbeSchluessel, w);
}
void KlangBildEinstellung::setzeReaktion(const QString& w) {
    v_.setzeText(reaktionSchluessel, w);
}
void KlangBildEinstellung::setzeDunkel(double w) {
    // NaN and infinity are dropped silently and the stored value stays; a finite number is passed
    // on without clamping.
    if (std::isfinite(w)) v_.setzeZahl(dunkelSchluessel, w);
}
void KlangBildEinstellung::setzeAuswahl(const QString& w) {
    v_.setzeText(auswahlSchluessel, w);
}

// The lambdas hold this, so a binding must not be used after the object is gone.
SBindung<QString> KlangBildEinstellung::stilBindung() {
    return {[this] { return stil(); }, [this](const QString& w) { setzeStil(w); }};
}
SBindung<QString> KlangBildEinstellung::farbeBindung() {
    return {[this] { return farbe(); }, [this](const QString& w) { setzeFarbe(w); }};
}
SBindung<QString> KlangBildEinstellung::reaktionBindung() {
    return {[this] { return reaktion(); }, [this](const QString& w) { setzeReaktion(w); }};
}
SBindung<double> KlangBildEinstellung::dunkelBindung() {
    return {[this] { return dunkel(); }, [this](const double& w) { setzeDunkel(w); }};
}
SBindung<QString> KlangBildEinstellung::auswahlBindung() {
    return {[this] { return auswahl(); }, [this](const QString& w) { setzeAuswahl(w); }};
}
