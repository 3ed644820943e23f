// dpkg -i and dpkg --purge of the Debian package against the same of a
// package with the same files and control data but no maintainer scripts,
// made from it here. Runs as root inside a private mount namespace
// (bench/run), whose overlay keeps dpkg's database a throw-away.
//
//   bench-package --deb PATH --work DIR [--runs N] [--smoke]

#include "bench/src/Measure.h"

#include <stdexcept>

namespace {

const std::string kPackage = "zorvane-vyx-drivers";

// The seconds of one dpkg process, which must succeed.
double dpkg(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/dpkg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = bench::runProcess(argv);
    if (run.status != 0) {
        throw std::runtime_error("dpkg " + arguments.front() + " failed");
    }
    return run.seconds;
}

// The package without its maintainer scripts, in `work`.
std::string withoutScripts(const std::string& deb, const std::string& work) {
    const std::string tree = work + "/plain";
    bench::removeTree(tree);
    if (bench::runProcess({"/usr/bin/dpkg-deb", "--raw-extract", deb, tree}).status != 0) {
        throw std::runtime_error("cannot unpack " + deb);
    }
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
        bench::removeTree(tree + "/DEBIAN/" + script);
    }
    const std::string plain = work + "/plain.deb";
    if (bench::runProcess({"/usr/bin/dpkg-deb", "--root-owner-group", "--build", tree, plain})
            .status != 0) {
        throw std::runtime_error("cannot pack " + plain);
    }
    return plain;
}

// Rounds of one dpkg action on each package; `before` brings the machine to
// where the action starts, untimed.
std::vector<std::vector<double>> measure(int runs, const std::vector<std::string>& debs,
                                         const std::function<void(const std::string&)>& before,
                                         const std::function<double(const std::string&)>& action) {
    return bench::alternate(runs,
                            {[&] { return action(debs[0]); }, [&] { return action(debs[1]); }},
                            [&](std::size_t which) {
                                before(debs[which]);
                                bench::syncFileSystem("/var/lib/dpkg");
                            });
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain("bench-package", argc, argv, [](const bench::Options& options) {
        const std::string deb = options.required("deb");
        const std::string work = options.required("work");
        const int runs = options.runs(2, 15);
        bench::note("package: " + std::to_string(runs) + " runs each of dpkg -i and dpkg --purge");
        // The stage's install folder is dpkg's to make here.
        bench::clearFolder("/Applications");
        bench::clearFolder("/etc/xdg/autostart");
        const std::vector<std::string> debs{deb, withoutScripts(deb, work)};

        const auto purge = [](const std::string&) { dpkg({"--purge", kPackage}); };
        const auto install = [](const std::string& file) { dpkg({"--install", file}); };
        const auto installs = measure(runs, debs, purge, [](const std::string& file) {
            return dpkg({"--install", file});
        });
        const auto purges = measure(runs, debs, install, [](const std::string&) {
            return dpkg({"--purge", kPackage});
        });
        bench::printRow(bench::compare("9 package", "dpkg -i vs the same without scripts, time",
                                       installs[0], installs[1], bench::formatSeconds,
                                       {"<= 1.5", 1.5}),
                        options.smoke());
        bench::printRow(bench::compare("9 package",
                                       "dpkg --purge vs the same without scripts, time", purges[0],
                                       purges[1], bench::formatSeconds, {"<= 1.5", 1.5}),
                        options.smoke());
    });
}
