#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class SDJKnopf;
class SText;
class SoundDJPlayer;

// The two-deck DJ player in small form for the panel's DJ card: both decks
// with platter, title, tempo, key, transport and two waveforms; the
// crossfader with the next transition; the automatic DJ and its eagerness;
// a transition button; the performance effects; one status line; files
// dropped on a deck or chosen in the file dialog. It owns no player state:
// it shows the model and calls its operations. Main thread.
class DJPlayerKompakt : public QWidget {
public:
    using Pfad = std::filesystem::path;

    // Views of the DJ window and the performance layer that the compact
    // player places; each layer registers its own. One left unset is left out.
    struct Teile {
        std::function<QWidget*(SoundDJPlayer&, int quelle)> gesangKnopf;
        std::function<QWidget*(SoundDJPlayer&)> gesangSchiebeReihe;
        std::function<QWidget*(SoundDJPlayer&, double breite, bool mitAufbau)> knallerReihe;
        std::function<QWidget*(SoundDJPlayer&, int deck, bool klein)> stellenZeile;
        static Teile& gemeinsam();
    };

    explicit DJPlayerKompakt(QWidget* eltern = nullptr);
    explicit DJPlayerKompakt(SoundDJPlayer& m, QWidget* eltern = nullptr);

    // "m:ss" of the deck cards; below 0 and not a number count as 0.
    static QString zeit(double sekunden);
    // The zoomed waveform's window after zooming in or out.
    static double hinein(double z);
    static double hinaus(double z);
    // The crossfader's label from the model's transition state.
    QString uebergangText() const;
    // The status line; empty = none.
    QString statusText() const;
    bool statusIstMeldung() const;
    // Up to `max` names of what plays next: the queue, then what follows
    // the decks' tracks in the two play lists.
    std::vector<std::string> setliste(std::size_t max) const;

    // The file choice after the dialog: folders expanded deeply, sorted by
    // path; then into play list d, and the first music file onto an empty deck.
    static std::vector<Pfad> sammle(const std::vector<Pfad>& gewaehlt);
    void dateienUebernehmen(int d, const std::vector<Pfad>& gewaehlt);
    // The file dialog for music: files and folders, several at once, from
    // the music folder; none when cancelled.
    static std::optional<std::vector<Pfad>> dateienWaehlen(QWidget* eltern);

    // View state and parts, for tests.
    double zoomSek(int d) const { return zoomSek_[std::size_t(d)]; }
    void zoome(int d, bool hineinZoomen);
    bool ziel(int d) const { return ziel_[std::size_t(d)]; }
    QWidget* deckKarte(int d) const { return karten_[std::size_t(d)]; }
    SDJKnopf* startKnopf(int d) const { return start_[std::size_t(d)]; }
    SText* titelText(int d) const { return titel_[std::size_t(d)]; }
    SText* tempoText(int d) const { return tempo_[std::size_t(d)]; }
    SText* tonartText(int d) const { return tonart_[std::size_t(d)]; }
    SDJKnopf* stoppKnopf() const { return stopp_; }
    SText* statusZeile() const { return status_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* baueDeck(int d);
    void dateiWaehlen(int d);
    void folgen();

    SoundDJPlayer& m_;
    // Hidden after it was shown (its window closed): it follows the model
    // again when it shows.
    bool verborgen_ = false;
    std::array<bool, 2> ziel_{false, false};
    std::array<double, 2> zoomSek_{8, 8};
    std::array<QWidget*, 2> karten_{};
    std::array<class SDJPlatte*, 2> platte_{};
    std::array<class SDJCover*, 2> cover_{};
    std::array<SText*, 2> titel_{};
    std::array<SText*, 2> tempo_{};
    std::array<SText*, 2> tonart_{};
    std::array<SDJKnopf*, 2> start_{};
    std::array<class SDJWelleZoom*, 2> zoom_{};
    std::array<class SDJWelle*, 2> welle_{};
    std::array<SText*, 2> zeitLinks_{};
    std::array<SText*, 2> zeitRechts_{};
    SDJKnopf* stopp_ = nullptr;
    class SSchieber* crossfader_ = nullptr;
    SText* uebergang_ = nullptr;
    SDJKnopf* kiDJ_ = nullptr;
    class SSchieber* eifer_ = nullptr;
    SText* status_ = nullptr;
};
