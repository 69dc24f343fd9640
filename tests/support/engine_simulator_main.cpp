// velmofax-engine-simulator: the ten engines on loopback for trying the program by hand. Writes
// velmofaxengines.ini into --dir (start the program with that directory as its program
// directory) and prints every request on standard output until it is killed.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "tests/support/engine_simulator.h"

using velmofax::testing::EngineSimulator;
using velmofax::testing::ResponseKindName;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmofax-engine-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves simulated result pages for the ten engines on 127.0.0.1.\n"
        "Words in a keyword choose the pages: pages=N, status404, status500, status403, "
        "status429, status503, captcha, verify, verifyon=ENGINE, blockedonce, passcheck, "
        "loopinline, loopafter, memhog, "
        "emptybody, bigline, badgbk, binary, hang, slowtext.\n"
        "A memhog page takes memory until its renderer is killed; start the program with\n"
        "QTWEBENGINE_CHROMIUM_FLAGS=--js-flags=--max-old-space-size=64 to make that quick."));
    parser.addHelpOption();
    const QCommandLineOption dir_option(
        QStringLiteral("dir"), QStringLiteral("Where to write velmofaxengines.ini (default: .)."),
        QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption base_port_option(
        QStringLiteral("base-port"),
        QStringLiteral("Listen on PORT to PORT+9 in the engine order (default: any free ports)."),
        QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption refuse_option(
        QStringLiteral("refuse"),
        QStringLiteral("Point ENGINE at a port where nothing listens (connection refused)."),
        QStringLiteral("ENGINE"));
    const QCommandLineOption hang_option(
        QStringLiteral("hang-seconds"),
        QStringLiteral("How long a hang page holds its connection (default: 300)."),
        QStringLiteral("SECONDS"), QStringLiteral("300"));
    const QCommandLineOption engine_numbers_option(
        QStringLiteral("engine-specific-numbers"),
        QStringLiteral("Each engine serves numbers of its own for a keyword (default: the same "
                       "numbers on every engine)."));
    const QCommandLineOption allowance_option(
        QStringLiteral("allowance"),
        QStringLiteral("At most N result pages per client and engine in any minute (default: no "
                       "limit); beyond it a block of --block-seconds."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption block_seconds_option(
        QStringLiteral("block-seconds"),
        QStringLiteral("How long a client over the allowance is blocked (default: 60)."),
        QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption block_with_option(
        QStringLiteral("block-with"),
        QStringLiteral("What a blocked client gets: verification (the engine's check, the "
                       "default) or 429 (with a Retry-After)."),
        QStringLiteral("verification|429"), QStringLiteral("verification"));
    const QCommandLineOption retry_after_option(
        QStringLiteral("retry-after"),
        QStringLiteral("The Retry-After of a 429 block in seconds (default: the block's time "
                       "left)."),
        QStringLiteral("SECONDS"), QStringLiteral("-1"));
    parser.addOptions({dir_option, base_port_option, refuse_option, hang_option,
                       engine_numbers_option, allowance_option, block_seconds_option,
                       block_with_option, retry_after_option});
    parser.process(app);
    velmofax::testing::SetEngineSpecificNumbers(parser.isSet(engine_numbers_option));

    QTextStream err(stderr);
    bool ok = false;
    const uint base_port = parser.value(base_port_option).toUInt(&ok);
    if (!ok || base_port > 65526) {
        err << "velmofax-engine-simulator: --base-port wants a port from 1 to 65526\n";
        return 2;
    }
    const int hang_seconds = parser.value(hang_option).toInt(&ok);
    if (!ok || hang_seconds < 1 || hang_seconds > 86400) {
        err << "velmofax-engine-simulator: --hang-seconds wants 1 to 86400\n";
        return 2;
    }
    const QString refused = parser.value(refuse_option);
    if (!refused.isEmpty() && !EngineSimulator::EngineNames().contains(refused)) {
        err << "velmofax-engine-simulator: --refuse wants one of "
            << EngineSimulator::EngineNames().join(QStringLiteral(", ")) << '\n';
        return 2;
    }

    EngineSimulator::Allowance allowance;
    allowance.pages_per_minute = parser.value(allowance_option).toInt(&ok);
    if (!ok || allowance.pages_per_minute < 0 || allowance.pages_per_minute > 100000) {
        err << "velmofax-engine-simulator: --allowance wants 0 to 100000\n";
        return 2;
    }
    allowance.block_seconds = parser.value(block_seconds_option).toInt(&ok);
    if (!ok || allowance.block_seconds < 1 || allowance.block_seconds > 86400) {
        err << "velmofax-engine-simulator: --block-seconds wants 1 to 86400\n";
        return 2;
    }
    const QString block_with = parser.value(block_with_option);
    if (block_with == QLatin1String("429")) {
        allowance.block = EngineSimulator::Allowance::Block::kTooManyRequests;
    } else if (block_with != QLatin1String("verification")) {
        err << "velmofax-engine-simulator: --block-with wants verification or 429\n";
        return 2;
    }
    allowance.retry_after_seconds = parser.value(retry_after_option).toInt(&ok);
    if (!ok || allowance.retry_after_seconds < -1 || allowance.retry_after_seconds > 86400) {
        err << "velmofax-engine-simulator: --retry-after wants 0 to 86400\n";
        return 2;
    }

    EngineSimulator simulator;
    simulator.SetAllowance(QString(), allowance);
    EngineSimulator::Deadlines deadlines;
    deadlines.hang_ms = hang_seconds * 1000;
    simulator.SetDeadlines(deadlines);
    if (!simulator.Start(static_cast<quint16>(base_port))) {
        err << "velmofax-engine-simulator: cannot listen on 127.0.0.1 (a port is taken?)\n";
        return 1;
    }
    const QString dir = parser.value(dir_option);
    if (!simulator.WriteEnginesFile(dir, refused)) {
        err << "velmofax-engine-simulator: cannot write velmofaxengines.ini in " << dir << '\n';
        return 1;
    }

    QTextStream out(stdout);
    for (const QString& name : EngineSimulator::EngineNames()) {
        out << name << "\t127.0.0.1:" << simulator.Port(name)
            << (name == refused ? "\t(velmofaxengines.ini points elsewhere: refused)" : "") << '\n';
    }
    out << "velmofaxengines.ini written in " << dir << '\n';
    out << "engine\tanswer\tpage\tkeyword\ttarget\n";
    out.flush();

    QObject::connect(&simulator, &EngineSimulator::RequestReceived, &simulator, [&](int index) {
        const EngineSimulator::Request& request = simulator.Requests()[index];
        QString answer = ResponseKindName(request.kind);
        if (request.over_allowance) {
            answer += QStringLiteral(" (over the allowance)");
        }
        if (request.page_ordinal > 0) {
            answer += QStringLiteral(" %1%2")
                          .arg(request.page_ordinal)
                          .arg(request.offers_next_page ? QStringLiteral("+") : QString());
        }
        out << request.engine << '\t' << answer << '\t' << request.page << '\t' << request.keyword
            << '\t' << request.target << '\n';
        out.flush();
    });
    return app.exec();
}
