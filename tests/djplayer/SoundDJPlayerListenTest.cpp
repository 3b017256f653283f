/*
 * Pins how the DJ player model keeps its two track lists: which files count as music, where
 * entries land, and how they are analysed, sorted, queued ahead and stored. A test builds a model
 * through Aufbau, adds paths to a side, lets ruhen() deliver the results of background jobs and
 * then reads listen() or the stored JSON. Some tests hold or drop the jobs instead, so that they
 * can look at entries that still wait. The sorting tests write results by hand into the analysen
 * map, which is keyed by path. Each baue() destroys the former model, so a reference to that one
 * ends there.
 */
#include "tests/djplayer/SoundDJPlayerHilfe.h"

#include "main/einstellungen/SoundSprache.h"

#include <fstream>

using namespace djtest;

// Case does not matter in the ending, and a name that is nothing but a dot and an ending, such as
// ".mp3", has no ending and is no music.
TEST(SoundDJPlayerListen, WasAlsMusikZaehlt) {
    struct Fall {
        const char* name;
        bool musik;
    } faelle[] = {
        {"a.mp3", true},     {"A.MP3", true}, {"film.mov", true}, {"x.Flac", true},     {"t.txt", false},
        {"bild.png", false}, {"ohne", false}, {"s.mid", true},    {"liste.m3u", false}, {".mp3", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SoundDJPlayer::istMusik(f.name), f.musik) << f.name;
    // Pins the size of the list, so adding or dropping an ending must change this number too.
    EXPECT_EQ(SoundDJPlayer::audioEndungen().size(), 37u);
}

TEST(SoundDJPlayerListen, HinzufuegenNurMusikUndMitDoppelten) {
    Aufbau a("hinzu");
    auto& m = a.baue();
    m.hinzufuegen({"/m/eins.MP3", "/m/notiz.txt", "/m/film.mov"}, 0);
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"eins.MP3", "film.mov"}));
    // The third argument is the insert position: 0 puts the second copy at the head. A path
    // already in the list is added again, not skipped.
    m.hinzufuegen({"/m/eins.MP3"}, 0, 0);
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"eins.MP3", "eins.MP3", "film.mov"}));
    // The text file in the first call was dropped silently, because music came with it. The
    // message appears when nothing in the call is music, as in the next one.
    EXPECT_FALSE(m.meldung());
    m.hinzufuegen({"/m/notiz.txt"}, 7);
    ASSERT_TRUE(m.meldung());
    EXPECT_EQ(*m.meldung(), T("Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac)."));
    EXPECT_EQ(a.namen(0).size(), 3u);
    EXPECT_TRUE(m.listen()[1].empty());
    // Side numbers other than 0 and 1 count as the left list.
    m.hinzufuegen({"/m/zwei.wav"}, 5);
    EXPECT_EQ(a.namen(0).back(), "zwei.wav");
}

// Entries are analysed one after the other. The right entry comes first because it was alone when
// it was added; the left ones follow in list order, and a missing file ends as an error without
// stopping the rest.
TEST(SoundDJPlayerListen, AnalyseEinzelnUndDerNaechsteWartende) {
    Aufbau a("analyse");
    const auto l1 = a.wav("l1.wav", 2);
    const auto l2 = a.wav("l2.wav", 3);
    const auto r1 = a.wav("r1.wav", 2.5);
    std::vector<fs::path> reihenfolge;
    auto& m = a.baue();
    // Each job is held until the test lets it run, one after the other.
    std::vector<std::function<void()>> offen;
    // The environment is filled by hand here, so that the jobs land in the test's own queue
    // instead of running at once as baue() has them do.
    SoundDJPlayer::Umgebung u;
    // The first model has to go before the second is built on the same store and clock. From here
    // on m refers to a destroyed object.
    a.m.reset();
    u.vorgaben = a.vorgaben.get();
    u.zeitgeber = &a.zeit;
    u.demo = false;
    u.cacheOrdner = a.ordner / "cache";
    u.hintergrund = [&](std::function<void()> job) { offen.push_back(std::move(job)); };
    a.m = std::make_unique<SoundDJPlayer>(u);
    auto& n = *a.m;
    (void)m;
    n.hinzufuegen({r1}, 1);
    // Analysis counts as running as soon as it is started, even though the held job has not run
    // yet.
    EXPECT_TRUE(n.analyseLaeuft());
    n.hinzufuegen({l1, l2, a.ordner / "fehlt.wav"}, 0);
    // Jobs in the order they were started; metadata reads run among them.
    std::vector<std::string> analysiert;
    while (!offen.empty()) {
        // The job is taken out of the queue before it runs, because running it or delivering its
        // result can append further jobs and move the vector's storage.
        auto job = std::move(offen.front());
        offen.erase(offen.begin());
        job();
        // The result comes back as a queued call, so the status changes, and the next job can
        // start, during this call.
        a.ruhen();
        // Notes each name the first time its entry is no longer waiting, which gives the order in
        // which the entries were worked through.
        for (int s = 0; s < 2; ++s)
            for (const auto& e : n.listen()[std::size_t(s)])
                if (e.status != SDJEintrag::Status::wartet &&
                    std::find(analysiert.begin(), analysiert.end(), e.url.filename().string()) ==
                        analysiert.end())
                    analysiert.push_back(e.url.filename().string());
    }
    EXPECT_TRUE(offen.empty());
    EXPECT_EQ(analysiert, (std::vector<std::string>{"r1.wav", "l1.wav", "l2.wav", "fehlt.wav"}));
    const auto& links = n.listen()[0];
    EXPECT_EQ(links[0].status, SDJEintrag::Status::analysiert);
    // Comes from the 3 second WAV written above, so the length is read from the file itself.
    EXPECT_NEAR(links[1].dauer, 3.0, 1e-3);
    EXPECT_EQ(links[2].status, SDJEintrag::Status::fehler);
    EXPECT_FALSE(links[2].geschuetzt);
    // A failed entry is not tried again, and identities of results stay.
    const SUUID id = links[0].id;
    // Adding l1 to the other side finds the result by its path, so no job is queued.
    n.hinzufuegen({l1}, 1);
    EXPECT_TRUE(offen.empty()) << "a known file is not analysed again";
    EXPECT_EQ(n.listen()[1].back().id, id) << "both entries share the one result";
}

// A file the list analysed at one length turns out shorter when a deck
// loads it (cut short meanwhile, or a read that ended early): its entry is
// marked cut short and stays so while the file gives no more.
TEST(SoundDJPlayerListen, KuerzerAlsAnalysiertHeisstUnvollstaendig) {
    Aufbau a("unvollstaendig");
    const auto datei = a.wav("lied.wav", 6);
    const auto anderes = a.wav("anderes.wav", 3);
    auto& m = a.baue();
    m.hinzufuegen({datei, anderes}, 0);
    a.ruhen();
    ASSERT_EQ(m.listen()[0].size(), 2u);
    ASSERT_EQ(m.listen()[0][0].status, SDJEintrag::Status::analysiert);
    EXPECT_NEAR(m.listen()[0][0].dauer, 6.0, 1e-3);
    EXPECT_FALSE(m.listen()[0][0].unvollstaendig);
    a.wav("lied.wav", 2); // the same file, cut short
    // In the second round the entry already says 2 seconds, so the file is no longer shorter than
    // its entry. The mark must survive that comparison.
    for (int runde = 0; runde < 2; ++runde) {
        m.aufDeckLegen(datei, 0);
        // The load result arrives as a queued call, so the entry is read after it was delivered
        // and the clock has moved on a step.
        a.ruhen();
        a.schritt();
        const SDJEintrag& e = m.listen()[0][0];
        EXPECT_NEAR(e.dauer, 2.0, 1e-3) << runde;
        EXPECT_TRUE(e.unvollstaendig) << runde;
        // Empties the deck, so that the next round loads the file again.
        m.mischer().deck(0).entladen();
    }
    // The mark belongs to the one file; its neighbour in the same list stays unmarked.
    EXPECT_FALSE(m.listen()[0][1].unvollstaendig);
}

TEST(SoundDJPlayerListen, TitelLegen) {
    struct Fall {
        const char* was;
        int seite;
        // The target position counts in the list as it was before the move; nullopt means the end.
        // Moving c from 2 to 5 puts it before f, which stood at 5, so it ends at index 4 once its
        // old place has closed up.
        std::optional<int> vor;
        std::vector<std::string> links;
        std::vector<std::string> rechts;
    } faelle[] = {
        {"2 vor 5", 0, 5, {"a", "b", "d", "e", "c", "f"}, {"x"}},
        {"2 vor 0", 0, 0, {"c", "a", "b", "d", "e", "f"}, {"x"}},
        {"2 ans Ende", 0, std::nullopt, {"a", "b", "d", "e", "f", "c"}, {"x"}},
        {"in die andere Liste", 1, 0, {"a", "b", "d", "e", "f"}, {"c", "x"}},
        {"andere Liste ans Ende", 1, std::nullopt, {"a", "b", "d", "e", "f"}, {"x", "c"}},
    };
    // Each case gets a fresh model, since a move changes both lists.
    for (const auto& f : faelle) {
        Aufbau a("legen");
        auto& m = a.baue();
        m.hinzufuegen({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3", "/m/e.mp3", "/m/f.mp3"}, 0);
        m.hinzufuegen({"/m/x.mp3"}, 1);
        m.titelLegen("/m/c.mp3", f.seite, f.vor);
        auto ohne = [](std::vector<std::string> v) {
            for (auto& s : v)
                s = fs::path(s).stem().string();
            return v;
        };
        EXPECT_EQ(ohne(a.namen(0)), f.links) << f.was;
        EXPECT_EQ(ohne(a.namen(1)), f.rechts) << f.was;
    }
    Aufbau a("legen-neu");
    auto& m = a.baue();
    // A file that is in neither list is added as a new entry; one that is no music gives a message
    // instead.
    m.titelLegen("/m/neu.flac", 1, std::nullopt);
    EXPECT_EQ(a.namen(1), (std::vector<std::string>{"neu.flac"}));
    m.titelLegen("/m/text.txt", 1, std::nullopt);
    EXPECT_TRUE(m.meldung());
}

TEST(SoundDJPlayerListen, AndereListeEntfernenVerschiebenLeeren) {
    Aufbau a("ops");
    auto& m = a.baue();
    m.hinzufuegen({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, 0);
    m.hinzufuegen({"/m/x.mp3"}, 1);
    m.inAndereListe(0, 0);
    EXPECT_EQ(a.namen(1), (std::vector<std::string>{"x.mp3", "a.mp3"})) << "appended, never at the head";
    // Index 9 is past the end and changes nothing, so the list still shows the state after the
    // first move.
    m.inAndereListe(0, 9);
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"b.mp3", "c.mp3"}));
    // The last argument is the index the entry has afterwards: b goes from 0 to 1 and c moves up.
    m.verschieben(0, 0, 1);
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"c.mp3", "b.mp3"}));
    // Index 5 lies outside the two entries and is ignored; the following call removes c at the
    // head.
    m.entfernen(0, 5);
    m.entfernen(0, 0);
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"b.mp3"}));
    m.leeren(1);
    EXPECT_TRUE(m.listen()[1].empty());
}

TEST(SoundDJPlayerListen, SortierenNachTempo) {
    Aufbau a("tempo");
    auto& m = a.baue();
    const std::vector<fs::path> urls = {"/m/t128.mp3", "/m/unbekannt.mp3", "/m/t90.mp3", "/m/null.mp3"};
    m.hinzufuegen(urls, 0);
    // The paths do not exist, so their own analysis results must be delivered first. Arriving
    // later, they could replace the ones set by hand below.
    a.ruhen();
    m.analysen[urls[0]] = SDJEintrag(urls[0], SDJEintrag::Status::analysiert, 128);
    m.analysen.erase(urls[1]);
    m.analysen[urls[2]] = SDJEintrag(urls[2], SDJEintrag::Status::analysiert, 90);
    // A tempo of 0 counts as unknown, like having no result at all. Both kinds go behind the known
    // tempos and keep their order among themselves: unbekannt stood before null and stays there.
    m.analysen[urls[3]] = SDJEintrag(urls[3], SDJEintrag::Status::analysiert, 0);
    m.sortiereNachTempo(0);
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"t90.mp3", "t128.mp3", "unbekannt.mp3", "null.mp3"}));
    // Sorted already: nothing is rewritten or saved.
    a.vorgaben->setze(SoundDJPlayer::schluesselListen, "merker");
    // The marker replaced the stored lists, so a save would overwrite it and show up in the next
    // check.
    m.sortiereNachTempo(0);
    EXPECT_EQ(a.vorgaben->text(SoundDJPlayer::schluesselListen), "merker");
}

TEST(SoundDJPlayerListen, Vormerken) {
    Aufbau a("vormerken");
    auto& m = a.baue();
    m.vormerken("/m/a.mp3", false);
    m.vormerken("/m/b.mp3", false);
    // With true the track goes to the front of the queue, with false to its end.
    m.vormerken("/m/c.mp3", true);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{"/m/c.mp3", "/m/a.mp3", "/m/b.mp3"}));
    m.vormerken("/m/a.mp3", false);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{"/m/c.mp3", "/m/b.mp3", "/m/a.mp3"}))
        << "moved, not doubled";
    // Index 0 is at the front already, and -1 and 3 lie outside the three entries, so the order
    // stays.
    for (int i : {0, -1, 3})
        m.vormerkungNachVorn(i);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{"/m/c.mp3", "/m/b.mp3", "/m/a.mp3"}));
    m.vormerkungNachVorn(2);
    EXPECT_EQ(m.vorgemerkt().front(), fs::path("/m/a.mp3"));
    m.vormerkungEntfernen(3);
    m.vormerkungEntfernen(-1);
    EXPECT_EQ(m.vorgemerkt().size(), 3u);
    // The queue is now a, c, b, so index 1 takes out c.
    m.vormerkungEntfernen(1);
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{"/m/a.mp3", "/m/b.mp3"}));
}

TEST(SoundDJPlayerListen, ListenKommenNachDemNeustartZurueck) {
    Aufbau a("neustart");
    const auto eins = a.wav("eins.wav", 1.5);
    const auto zwei = a.wav("zwei.wav", 1.5);
    const auto drei = a.wav("drei.wav", 1.5);
    auto& m = a.baue();
    m.hinzufuegen({eins, zwei}, 0);
    m.hinzufuegen({drei}, 1);
    a.ruhen();
    // The second file's drive is gone (unmounted): it stays in its place as
    // an error entry and a save keeps it for when the drive comes back.
    fs::remove(zwei);
    // Building again on the same store plays the restart. The names must be there at once, while
    // the analysis still needs ruhen().
    auto& n = a.baue();
    EXPECT_EQ(a.namen(0), (std::vector<std::string>{"eins.wav", "zwei.wav"}));
    EXPECT_EQ(a.namen(1), (std::vector<std::string>{"drei.wav"}));
    a.ruhen();
    EXPECT_EQ(n.listen()[0][0].status, SDJEintrag::Status::analysiert) << "restored lists are analysed";
    EXPECT_EQ(n.listen()[0][1].status, SDJEintrag::Status::fehler);
    // An addition saves both lists, which shows whether the missing file is kept in the stored
    // ones.
    n.hinzufuegen({a.wav("vier.wav", 1.5)}, 1);
    a.ruhen();
    // The store holds an array of two arrays of path strings, left list first. No analysis results
    // are stored with them.
    const auto gespeichert = a.vorgaben->alle()[SoundDJPlayer::schluesselListen];
    EXPECT_EQ(gespeichert, nlohmann::json::array(
                               {nlohmann::json::array({eins.string(), zwei.string()}),
                                nlohmann::json::array({drei.string(), (a.ordner / "vier.wav").string()})}));
    a.wav("zwei.wav", 1.5);
    // The error is not remembered across a restart: the path is analysed afresh and succeeds now
    // that the file exists again.
    a.baue();
    a.ruhen();
    EXPECT_EQ(a.m->listen()[0][1].status, SDJEintrag::Status::analysiert) << "back once the drive is";
}

TEST(SoundDJPlayerListen, SpiegelnGibtWartendenNeueIdentitaeten) {
    Aufbau a("spiegeln");
    auto& m = a.baue();
    // Held jobs: nothing gets analysed.
    SoundDJPlayer::Umgebung u;
    a.m.reset();
    u.vorgaben = a.vorgaben.get();
    u.zeitgeber = &a.zeit;
    u.demo = false;
    // The jobs are thrown away, so each entry stays waiting and has no result that could fix its
    // identity.
    u.hintergrund = [](std::function<void()>) {};
    a.m = std::make_unique<SoundDJPlayer>(u);
    auto& n = *a.m;
    (void)m;
    n.hinzufuegen({"/m/a.mp3"}, 0);
    const SUUID vorher = n.listen()[0][0].id;
    // An addition to the right list also gives the waiting left entry a new id. An id taken from
    // an entry that still waits must therefore not be kept across list changes.
    n.hinzufuegen({"/m/b.mp3"}, 1);
    EXPECT_EQ(n.listen()[0][0].status, SDJEintrag::Status::wartet);
    EXPECT_NE(n.listen()[0][0].id, vorher);
    // With this set, the addition that follows leaves the visible list at its one entry.
    n.demoFest = true;
    n.hinzufuegen({"/m/c.mp3"}, 0);
    EXPECT_EQ(n.listen()[0].size(), 1u) << "fixed showcase content is not mirrored";
}

TEST(SoundDJPlayerListen, HarmonischSortieren) {
    Aufbau a("harmonisch");
    auto& m = a.baue();
    std::vector<std::vector<std::pair<double, std::int64_t>>> gefragt;
    std::vector<int> antwort;
    // The sorter is set for the class, not for one model, and records what it is asked before it
    // returns the prepared answer.
    SoundDJPlayer::setzeHarmonischeFolge([&](const std::vector<std::pair<double, std::int64_t>>& p) {
        gefragt.push_back(p);
        return antwort;
    });
    const std::vector<fs::path> urls = {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"};
    m.hinzufuegen(urls, 1);
    a.ruhen();
    m.analysen[urls[0]] = SDJEintrag(urls[0], SDJEintrag::Status::analysiert, 120, 0, true, 5);
    // Without a result, c must go to the sorter as an unknown track.
    m.analysen.erase(urls[2]);
    struct Fall {
        // The answer names old indices in their new order: {2, 0, 1} on a, b, c gives c, a, b. The
        // later cases start from that list, so {0, 1, 2} keeps c, a, b.
        std::vector<int> antwort;
        std::vector<std::string> danach;
    } faelle[] = {
        {{2, 0, 1}, {"c.mp3", "a.mp3", "b.mp3"}},
        {{0, 0, 1}, {"c.mp3", "a.mp3", "b.mp3"}}, // no permutation: nothing changes
        {{0, 1}, {"c.mp3", "a.mp3", "b.mp3"}},
        {{0, 1, 2}, {"c.mp3", "a.mp3", "b.mp3"}}, // the same order: not rewritten
    };
    for (const auto& f : faelle) {
        antwort = f.antwort;
        a.vorgaben->setze(SoundDJPlayer::schluesselListen, "merker");
        m.sortiereHarmonisch(1);
        EXPECT_EQ(a.namen(1), f.danach);
        const bool gesichert = a.vorgaben->text(SoundDJPlayer::schluesselListen) != "merker";
        // The first case alone changes the order, so it alone may save. Comparing addresses works
        // because f is a reference into the array.
        EXPECT_EQ(gesichert, &f == &faelle[0]);
    }
    // Each track goes in as (bpm, key); without an analysis as (0, −1).
    ASSERT_FALSE(gefragt.empty());
    // The first request was made before any reordering, so its positions still match those in
    // urls.
    EXPECT_EQ(gefragt[0][0], (std::pair<double, std::int64_t>{120, 5}));
    EXPECT_EQ(gefragt[0][2], (std::pair<double, std::int64_t>{0, -1}));
    // Fewer than two entries are not sorted at all.
    gefragt.clear();
    m.hinzufuegen({"/m/x.mp3"}, 0);
    m.sortiereHarmonisch(0);
    EXPECT_TRUE(gefragt.empty());
    // Takes the sorter out again, because the lambda refers to local variables that end with this
    // test.
    SoundDJPlayer::setzeHarmonischeFolge({});
}

TEST(SoundDJPlayerListen, OrdnerOhneVerknuepfungenUndMitDeckel) {
    Aufbau a("ordnerwalk");
    const fs::path o = a.ordner / "musik";
    fs::create_directories(o / "unter");
    std::ofstream(o / "a.mp3") << "";
    std::ofstream(o / "unter" / "b.mp3") << "";
    std::ofstream(a.ordner / "aussen.mp3") << "";
    fs::create_directory_symlink("/usr", o / "zum-system");
    fs::create_symlink(a.ordner / "aussen.mp3", o / "verweis.mp3");
    // The subfolder is listed itself, directly before its contents. Neither link shows up, so a
    // link to a large system folder cannot pull it in.
    EXPECT_EQ(SoundDJPlayer::ordnerAufklappen({o}),
              (std::vector<fs::path>{o / "a.mp3", o / "unter", o / "unter" / "b.mp3"}))
        << "links inside are not followed";
    // A dropped link itself is what the user chose.
    EXPECT_EQ(SoundDJPlayer::ordnerAufklappen({o / "verweis.mp3"}),
              (std::vector<fs::path>{o / "verweis.mp3"}));

    std::atomic<std::size_t> gelesen{0};
    // The third argument caps the reading. Both passes over the folder share the limit of 2, so
    // the result is cut and says so.
    const auto gekappt = SoundDJPlayer::ordnerAufklappen({o, o}, gelesen, 2);
    EXPECT_TRUE(gekappt.gekappt);
    EXPECT_LE(gekappt.pfade.size(), 2u);
    std::atomic<std::size_t> alle{0};
    // The folder holds exactly five entries: a.mp3, unter, unter/b.mp3 and the two links. Reaching
    // the limit without exceeding it does not count as capped.
    EXPECT_FALSE(SoundDJPlayer::ordnerAufklappen({o}, alle, 5).gekappt);
    EXPECT_EQ(alle.load(), 5u) << "every entry read counts, links too";
}

// A dropped folder is read on a worker while the window goes on; the
// message shows the progress, the files arrive in the order dropped.
TEST(SoundDJPlayerListen, AblegenLiestImHintergrundInAbgelegterReihenfolge) {
    Aufbau a("ablegenreihe");
    std::vector<std::function<void()>> jobs;
    // Runs just before the model is built and replaces the job runner, so the folder read stays
    // pending while the clock moves on.
    a.umgebung = [&](SoundDJPlayer::Umgebung& u) {
        u.hintergrund = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    };
    auto& m = a.baue();
    const fs::path o = a.ordner / "stapel";
    fs::create_directories(o);
    for (const char* n : {"c.mp3", "a.mp3", "b.mp3"})
        std::ofstream(o / n) << "";
    m.starten();
    m.mischer().deck(0).laden(rasterTitel(60, 120));
    m.mischer().deck(0).abspielen();
    // Renders a little output, so that the deck really plays when the files are dropped; that is
    // why they are queued and not loaded.
    a.rechnen(0.05);
    ASSERT_TRUE(m.mischer().deck(0).spielt());
    ASSERT_TRUE(m.dateienAbgelegt({o / "c.mp3", o}, 0));
    ASSERT_EQ(jobs.size(), 1u);
    // Two steps are 0.1 s, too short for a message. After four more, 0.3 s in all, the progress
    // must show, so a quick read does not flash one up.
    a.schritt(2);
    EXPECT_FALSE(m.meldung());
    a.schritt(4);
    ASSERT_TRUE(m.meldung());
    // Compares just the first ten bytes, which come before the entry count, so the check does not
    // depend on how far the reading has got.
    EXPECT_EQ(m.meldung()->rfind(T("Ordner wird gelesen … %@ Einträge").substr(0, 10), 0), 0u)
        << *m.meldung();
    // The job is moved out before the queue is cleared, since clearing would destroy it.
    auto job = std::move(jobs.front());
    jobs.clear();
    job();
    a.ruhen();
    // c.mp3 was dropped on its own first and keeps that place. The folder then adds a and b in
    // name order, and its own c.mp3 is left out.
    EXPECT_EQ(m.vorgemerkt(), (std::vector<fs::path>{o / "c.mp3", o / "a.mp3", o / "b.mp3"}))
        << "the playing deck queues them in the dropped order (a file twice counts once)";
    // The progress text has given way to the final message.
    EXPECT_EQ(m.meldung(), T("Dieses Deck spielt gerade – der Titel ist als Nächstes vorgemerkt."));
}

// The self-test works on a store of its own: the user's lists stay as stored.
TEST(SoundDJPlayerListen, UmgelenkteVorgabenLassenDieGespeichertenListen) {
    Aufbau a("umgelenkt");
    const auto eins = a.wav("eins.wav", 1.5);
    a.vorgaben->setze(
        SoundDJPlayer::schluesselListen,
        nlohmann::json::array({nlohmann::json::array({eins.string()}), nlohmann::json::array()}));
    // Read before the model is built, so a change made while it starts would be noticed too.
    const nlohmann::json vorher = a.vorgaben->alle()[SoundDJPlayer::schluesselListen];
    auto& m = a.baue();
    // The model takes ownership of the new store. The changes that follow must be saved there and
    // not in the store it was built with.
    m.vorgabenUmlenken(std::make_unique<VorgabenSpeicher>(a.ordner / "selbsttest.json"));
    m.leeren(0);
    m.hinzufuegen({a.wav("zwei.wav", 1.5)}, 1);
    a.ruhen();
    EXPECT_EQ(a.vorgaben->alle()[SoundDJPlayer::schluesselListen], vorher);
    // A second store opened on the same path shows that the lists reached the file, not just the
    // model's memory.
    VorgabenSpeicher eigen(a.ordner / "selbsttest.json");
    EXPECT_EQ(eigen.alle()[SoundDJPlayer::schluesselListen],
              nlohmann::json::array(
                  {nlohmann::json::array(), nlohmann::json::array({(a.ordner / "zwei.wav").string()})}));
}
