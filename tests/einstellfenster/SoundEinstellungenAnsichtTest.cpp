#include "EinstellStand.h"

#include "main/einstellfenster/SEinstellTeile.h"
#include "tests/hilfe/TextHilfe.h"

#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

using S = SEinstellSeite;

namespace {

// A stand-in for the AI page of the AI subsystem.
QWidget* kiAttrappe(QWidget* eltern) {
    auto* w = new QLabel(QStringLiteral("KI-Seite"), eltern);
    w->setObjectName(QStringLiteral("kiAttrappe"));
    return w;
}

std::vector<S> zeilenSeiten(const SoundEinstellungenAnsicht& a) {
    std::vector<S> v;
    for (const auto s : SEinstellSeiten::alle)
        if (a.leistenZeile(s)) v.push_back(s);
    return v;
}

} // namespace

TEST(SoundEinstellungenAnsicht, OeffnetAufAllgemeinUndHatFesteGroesse) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    EXPECT_EQ(a.seite(), S::allgemein);
    EXPECT_EQ(a.size(), QSize(760, 580));
    ASSERT_NE(a.rolle(), nullptr); // every page but the manual scrolls
    ASSERT_NE(a.seitenAnsicht(), nullptr);
}

TEST(SoundEinstellungenAnsicht, WunschWirdGelesenUndGeleert) {
    EinstellStand st;
    SoundEinstellungenAnsicht::wunsch = "handbuch";
    st.u.argumente << QStringLiteral("--seite") << QStringLiteral("tasten");
    SoundEinstellungenAnsicht a(st.u);
    EXPECT_EQ(a.seite(), S::handbuch);
    EXPECT_FALSE(SoundEinstellungenAnsicht::wunsch.has_value());
    // The manual fills the area itself, without scroll view or title.
    EXPECT_EQ(a.rolle(), nullptr);
    // A later request reaches the existing window through the notification.
    SoundEinstellungenAnsicht::melden(QStringLiteral("tasten"));
    weiter();
    EXPECT_EQ(a.seite(), S::tasten);
    SoundEinstellungenAnsicht::melden(QStringLiteral("handbuch"));
    weiter();
    EXPECT_EQ(a.seite(), S::handbuch);
}

TEST(SoundEinstellungenAnsicht, SeiteAusDerBefehlszeile) {
    EinstellStand st;
    SoundEinstellungenAnsicht::wunsch = "gibtsnicht";
    st.u.argumente << QStringLiteral("--einstellungen") << QStringLiteral("--seite")
                   << QStringLiteral("regeln");
    SoundEinstellungenAnsicht a(st.u);
    EXPECT_EQ(a.seite(), S::regeln);
    EXPECT_EQ(SoundEinstellungenAnsicht::wunsch, std::optional<std::string>("gibtsnicht"));
}

TEST(SoundEinstellungenAnsicht, MitteilungenOhneSeitennamenAendernNichts) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    a.zeigeSeite(S::klang);
    weiter();
    for (const QVariant& objekt : {QVariant(), QVariant(42), QVariant(QStringLiteral("Klang")),
                                   QVariant(QStringLiteral("wolke")), QVariant(QByteArray("regeln"))}) {
        SoundEinstellungenAnsicht::melden(objekt);
        weiter();
        EXPECT_EQ(a.seite(), S::klang) << objekt.toString().toStdString();
    }
}

TEST(SoundEinstellungenAnsicht, KlickInDieSeitenleisteWechseltDieSeite) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    a.show();
    weiter();
    for (const auto s :
         {S::klang, S::geraete, S::programme, S::regeln, S::tasten, S::handbuch, S::ueber, S::allgemein}) {
        QWidget* zeile = a.leistenZeile(s);
        ASSERT_NE(zeile, nullptr);
        klicke(zeile);
        weiter();
        EXPECT_EQ(a.seite(), s);
        ASSERT_NE(a.seitenAnsicht(), nullptr) << SEinstellSeiten::rohwert(s);
    }
}

TEST(SoundEinstellungenAnsicht, KiSeiteNurMitIhremTeilUndWennAngeboten) {
    struct Fall {
        bool hatSeite;
        std::optional<bool> oeffentlich;
        std::size_t zeilen;
        bool rufZeigt;
    };
    const Fall faelle[] = {
        {false, std::nullopt, 8, false},
        {true, false, 8, true}, // not listed, but a request still shows it
        {true, true, 9, true},
        {true, std::nullopt, 9, true},
    };
    for (const auto& f : faelle) {
        EinstellStand st;
        if (f.hatSeite) st.u.kiSeite = kiAttrappe;
        if (f.oeffentlich) st.u.kiOeffentlich = [o = *f.oeffentlich] { return o; };
        SoundEinstellungenAnsicht a(st.u);
        const auto zeilen = zeilenSeiten(a);
        EXPECT_EQ(zeilen.size(), f.zeilen);
        EXPECT_EQ(a.leiste().size(), f.zeilen);
        EXPECT_EQ(a.leistenZeile(S::ki) != nullptr, f.zeilen == 9);
        SoundEinstellungenAnsicht::melden(QStringLiteral("ki"));
        weiter();
        EXPECT_EQ(a.seite() == S::ki, f.rufZeigt);
        if (f.rufZeigt) {
            EXPECT_EQ(a.seitenAnsicht()->objectName(), QStringLiteral("kiAttrappe"));
        }
    }
}

TEST(SoundEinstellungenAnsicht, OhneKiTeilStartetSeiteKiAufAllgemein) {
    for (const bool mitKi : {false, true}) {
        EinstellStand st;
        if (mitKi) st.u.kiSeite = kiAttrappe;
        st.u.argumente << QStringLiteral("--seite") << QStringLiteral("ki");
        SoundEinstellungenAnsicht a(st.u);
        EXPECT_EQ(a.seite(), mitKi ? S::ki : S::allgemein);
        ASSERT_NE(a.seitenAnsicht(), nullptr);
    }
}

TEST(SoundEinstellungenAnsicht, VerstecktUndWiederGezeigtBleibtDieSeite) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    a.show();
    klicke(a.leistenZeile(S::klang));
    weiter();
    a.hide();
    weiter();
    a.show();
    weiter();
    EXPECT_EQ(a.seite(), S::klang);
}

TEST(SoundEinstellungenAnsicht, HintergrundFolgtDerOption) {
    EinstellStand st;
    SoundEinstellungenAnsicht a(st.u);
    // A point in the content's margin, away from both glows' centres.
    const QPoint mitte(210, 300);
    struct Fall {
        const char* wert;
        QColor farbe;
    };
    const Fall faelle[] = {{"schwarz", QColor::fromRgbF(0.04f, 0.04f, 0.05f)},
                           {"nacht", QColor::fromRgbF(0.06f, 0.08f, 0.17f)},
                           {"anthrazit", QColor::fromRgbF(0.11f, 0.11f, 0.13f)}};
    QImage vorher;
    for (const auto& f : faelle) {
        st.optionen->setzeHintergrund(f.wert);
        const QImage bild = rendere(a, QStringLiteral("hintergrund-") + f.wert);
        const QColor c = bild.pixelColor(mitte);
        // The glows lie over the colour; the blue channel tells the three apart.
        EXPECT_NEAR(c.blueF(), f.farbe.blueF(), 0.06) << f.wert;
        if (!vorher.isNull()) {
            EXPECT_NE(bild.pixelColor(mitte), vorher.pixelColor(mitte)) << f.wert;
        }
        vorher = bild;
    }
}

// Every page in German and English: the sidebar shows each title whole, and
// in English no text is still a German key of the table. The pictures are
// kept for looking at.
TEST(SoundEinstellungenAnsicht, JedeSeiteInBeidenSprachenOhneDeutscheResteUndGanzeTitel) {
    for (const char* sprache : {"de", "en"}) {
        EinstellStand st;
        st.programm("org.example.Player", "Player");
        st.laufe(1.5);
        st.optionen->setzeSprache(sprache);
        SoundSprache::setzeAktuell(sprache);
        st.u.kiSeite = kiAttrappe;
        SoundEinstellungenAnsicht a(st.u);
        a.show();
        weiter();
        for (const auto s : a.leiste()) {
            a.zeigeSeite(s);
            weiter();
            const QString name = QStringLiteral("seite-%1-%2")
                                     .arg(QString::fromUtf8(SEinstellSeiten::rohwert(s).data()), sprache);
            rendere(a, name);
            QStringList texte = testhilfe::gezeichneteTexte(a);
            if (QWidget* v = a.seitenAnsicht()) {
                v->adjustSize();
                rendere(*v, name + "-ganz");
                texte << testhilfe::gezeichneteTexte(*v);
            }
            const QString titel = QString::fromStdString(T(std::string(SEinstellSeiten::titel(s))));
            EXPECT_TRUE(texte.contains(titel)) << titel.toStdString() << " in " << sprache;
            if (std::string_view(sprache) == "en") {
                // Device names are the sound system's and stay as they are.
                for (const auto& g : st.regie->geraete().alle())
                    texte.removeAll(QString::fromStdString(g.name));
                EXPECT_EQ(testhilfe::deutscheReste(texte).join(" | ").toStdString(), "")
                    << name.toStdString();
            }
        }
        // No sidebar title is cut.
        for (const auto s : a.leiste()) {
            QWidget* zeile = a.leistenZeile(s);
            ASSERT_NE(zeile, nullptr);
            const QString titel = QString::fromStdString(T(std::string(SEinstellSeiten::titel(s))));
            EXPECT_EQ(testhilfe::gezeichneteTexte(*zeile), QStringList{titel}) << sprache;
        }
    }
}
