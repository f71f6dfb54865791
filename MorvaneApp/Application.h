#pragma once
// CMorvaneApp: the converter. It brings the engine up as any program built on it would
// (console, configuration, a hidden desktop window with its OpenGL context and every resource
// manager, the shader-effect configuration), converts one command or one batch of commands,
// and shuts everything down.
//
// Commands: "tb <in> <out>" writes the binary form, "tt" and "bt" the text form (the reader
// recognises the input form itself); "batchfile <list>" runs a list of such commands.
// Results: 0 success, 1 usage, 2 the input cannot be opened, 3 a conversion or the start-up
// failed, memory that ran out included (nothing is written then), 66 an aborted fatal report. A conversion succeeds only
// when the model holds everything its file held: a model whose readers left something out
// (a word they do not know, values they skip, anything after END_OF_MODEL) is not written.

#include <string>

#include "NUK/Str.h"
#include "libkestle/core/app/BasicApp.h"

class CBasicModelBase;
class CModelManager;
struct SConverterProfile;
struct SDroppedInput;
class LoadStream;

// Results of the commands.
enum {
    kResultOk = 0,
    kResultUsage = 1,
    kResultCannotOpen = 2,
    kResultFailed = 3,
    kResultBadCommand = -1  // becomes the usage and 1
};

class CMorvaneApp : public CBasicApp {
public:
    static constexpr int kMaxArguments = 100;  // entry 0 unused

    // Splits commandLine (modified in place, kept by the application) into tokens. The
    // engine itself is given no command line: the converter's command line is only its
    // command.
    CMorvaneApp(void* instance, char* commandLine, const SConverterProfile& profile);
    ~CMorvaneApp() override;

    // Brings the engine up; 0, or -1 after a report when any part of it failed.
    int Init(int logFileCount, const SLogFileSpec* logFiles, int msgTypeCount, const SMsgTypeSetting* msgTypes,
             int mirrorKind, const char* version, const char* userName) override;

    // Dispatch by argument count; the process's result.
    int RunCommandLine();
    int ExecuteCommand(nuk::CStr option, nuk::CStr inFile, nuk::CStr outFile);
    int ConvertToBinary(const char* inFile, const char* outFile);
    int ConvertToText(const char* inFile, const char* outFile);
    // Runs the commands of a list file, one per line (option, input, output): blank lines
    // and comment lines are skipped; any other line that does not hold exactly three words is
    // a parse error naming its line (1), found before that line's command would run. Stops at
    // the first command that fails and answers its result; a list without commands answers
    // kResultBadCommand.
    int ExecuteBatchFile(nuk::CStr listFile);
    int ExecuteBatch(const char* listName, const std::string& text);
    void PrintUsage();

    int GetArgumentCount() const { return m_argumentCount; }
    const char* GetArgument(int i) const { return m_arguments[i]; }

private:
    // Leaves the OpenGL driver's rendering threads out (unless the user set their count), then
    // checks that the address space and the data the process's limits leave hold the engine's
    // start. False, with an error naming memory, the limit and the figures for each limit
    // that does not.
    bool HasRoomToStart();
    // Loads inFile and writes it to outFile in the form asked for, through a temporary file
    // beside outFile that replaces it only once complete.
    int Convert(const char* inFile, const char* outFile, bool binary);
    // Names the file and where its model left input out (the line of a text, the byte of
    // another form), and the word found there.
    // False, with the report, when the readers lost part of the model's file; warns of what
    // they left out on purpose.
    bool HoldsItsWholeFile(const char* inFile, const CBasicModelBase& model);
    // The temporary file through which the output outFile is written could not be created in
    // the output's folder, open as folder (-1: that folder could not be opened) (openError:
    // errno): an error naming outFile and why (its folder missing, not a folder, not writable,
    // every temporary name from firstTemporary to lastTemporary taken...). Nothing is written.
    void ReportTemporaryRefused(const char* outFile, const std::string& firstTemporary,
                                const std::string& lastTemporary, int folder, int openError);
    void ReportDroppedInput(const char* inFile, const SDroppedInput& dropped);
    // Deletes whatever the last conversion left unused, so that the next one starts from the
    // same state as a run of its own.
    void DropUnusedResources();
    // The whole of a list file, as narrow text; false when it cannot be opened or read.
    static bool ReadListFile(const char* name, std::string& text);
    CModelManager* GetModelManager() const;

    const SConverterProfile& m_profile;
    int m_argumentCount = 1;
    char* m_arguments[kMaxArguments] = {};
    bool m_tooManyArguments = false;
};

// The command-line tokenizer: cuts the token at text (quotes kept) and answers it, setting
// position past it, or to -1 at the end; null once position is -1.
char* NextCommandLineToken(char* text, int& position);
// Removes a leading double quote and the last character.
void StripQuotes(nuk::CStr& text);
