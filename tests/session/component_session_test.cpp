// The component session's chain, in every form the programs ask for: the
// component in this process or in a component host, with a trace file or
// without, from the registry or from one module that serves every ProgID.
// The scripted component answers; the calls this process's copy of it
// records tell where the object lives.
#include "scripted_client.h"

#include "automation/error.h"
#include "driver/driver_object.h"
#include "session/component_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ComponentSession : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::control().reset();
        folder_ = fs::temp_directory_path() / ("drvtest-session-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

struct Form {
    const char* what;
    bool inProcess;
    bool traced;
    bool servedByModule;
    const char* progId;
};

TEST_F(ComponentSession, EachFormCreatesTheComponentAndTracesWhenAsked) {
    const Form forms[] = {
        {"in-process", true, false, false, "AddIn.tarvik_v2019y"},
        {"in-process, traced", true, true, false, "AddIn.tarvik_v2019y"},
        {"in a host", false, false, false, "AddIn.tarvik_v2019y"},
        {"in a host, traced", false, true, false, "AddIn.tarvik_v2019y"},
        {"in-process from one module", true, false, true, "DrvTest.Scripted"},
        {"in a host from one module, traced", false, true, true, "DrvTest.Scripted"},
    };
    int number = 0;
    for (const auto& form : forms) {
        scripted::control().reset();
        session::ComponentSessionOptions options;
        options.inProcess = form.inProcess;
        options.slowAnswer = std::make_shared<automation::CallTimeLimit>(std::chrono::seconds(30));
        if (form.traced)
            options.traceFile = folder_ / ("trace-" + std::to_string(++number) + ".jsonl");
        if (form.servedByModule)
            options.servingModule = automation::ModuleFile{DRVTEST_SCRIPTED_MODULE, {}};
        const fs::path traceFile = options.traceFile;
        {
            session::ComponentSession components(options);
            EXPECT_EQ(components.trace() != nullptr, form.traced) << form.what;
            driver::DriverObject object(components.factory().create(form.progId));
            object.put("PasswordOper", automation::Variant(u"30"));
            object.read("NamePort");
            // This process's copy of the component hears the calls only when
            // the object lives here.
            EXPECT_EQ(scripted::callsTo("NamePort").size(), form.inProcess ? 1u : 0u) << form.what;
            EXPECT_FALSE(components.traceFailed()) << form.what;
        }
        if (!form.traced)
            continue;
        const std::string trace = contentOf(traceFile);
        EXPECT_NE(trace.find(R"("member":"NamePort","kind":"read")"), std::string::npos)
            << form.what << trace;
        // The trace hides the driver's secrets, as both programs' traces do.
        EXPECT_NE(trace.find(R"("member":"PasswordOper")"), std::string::npos) << form.what << trace;
        EXPECT_EQ(trace.find(R"("30")"), std::string::npos) << form.what << trace;
    }
}

TEST_F(ComponentSession, WithoutATraceFileNothingIsWritten) {
    session::ComponentSessionOptions options;
    options.inProcess = true;
    session::ComponentSession components(options);
    driver::DriverObject object(components.factory().create("AddIn.tarvik_v2019y"));
    object.read("NamePort");
    EXPECT_EQ(components.trace(), nullptr);
    EXPECT_FALSE(components.traceFailed());
    EXPECT_TRUE(fs::is_empty(folder_));
}

// A trace file that cannot be written stops the session before any object
// is made, in words that name the program and the file.
TEST_F(ComponentSession, ATraceFileThatCannotBeOpenedIsAnError) {
    session::ComponentSessionOptions options;
    options.inProcess = true;
    options.traceFile = folder_ / "no-such-folder" / "trace.jsonl";
    options.programName = "drvtest-run";
    std::ostringstream errors;
    options.traceErrors = &errors;
    try {
        session::ComponentSession components(options);
        ADD_FAILURE() << "opened " << options.traceFile;
    } catch (const automation::Error& error) {
        EXPECT_NE(std::string(error.what()).find(options.traceFile.string()), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(scripted::memberSequence().empty());
}

// The host named in the options is the one started: a host that is not
// there fails the creation, naming it.
TEST_F(ComponentSession, TheNamedHostProgramIsTheOneStarted) {
    session::ComponentSessionOptions options;
    options.hostProgram = folder_ / "no-such-host";
    session::ComponentSession components(options);
    try {
        (void)components.factory().create("AddIn.tarvik_v2019y");
        ADD_FAILURE() << "created without a host";
    } catch (const automation::Error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-host"), std::string::npos) << error.what();
    }
}

// One module serves the session, not what the registry names for the
// ProgID: a module that is not there fails the creation, naming the module.
TEST_F(ComponentSession, TheServingModuleIsTheOneLoaded) {
    for (const bool inProcess : {true, false}) {
        session::ComponentSessionOptions options;
        options.inProcess = inProcess;
        options.servingModule = automation::ModuleFile{folder_ / "absent_component.so", {}};
        session::ComponentSession components(options);
        try {
            (void)components.factory().create("AddIn.tarvik_v2019y");
            ADD_FAILURE() << "created from the registry; in-process: " << inProcess;
        } catch (const automation::Error& error) {
            EXPECT_NE(std::string(error.what()).find("absent_component.so"), std::string::npos)
                << "in-process: " << inProcess << ": " << error.what();
        }
    }
}

// A host started ahead for the ProgID serves the session built over it.
TEST_F(ComponentSession, AHostStartedAheadServesTheSession) {
    session::ComponentSessionOptions options;
    options.traceFile = folder_ / "ahead.jsonl";
    auto ahead = session::startAhead(options, "AddIn.tarvik_v2019y");
    session::ComponentSession components(options, std::move(ahead));
    driver::DriverObject object(components.factory().create("AddIn.tarvik_v2019y"));
    object.read("NamePort");
    EXPECT_TRUE(scripted::callsTo("NamePort").empty());
    EXPECT_NE(contentOf(options.traceFile).find(R"("member":"NamePort")"), std::string::npos);
}

} // namespace
