/*
 * Shows the emulator's settings as a modal Win32 dialog built in memory, and applies them through
 * the component when the user accepts. The entry function at the end makes a Dialog on the stack
 * and passes its address through the dialog call, so that the static window procedure can find it
 * again. On start the dialog creates its controls, then fills them from the component's settings,
 * state health and tape file. OK reads the controls back into a form, which is either refused with
 * a reason and the field to correct, or handed to the component. Text crosses between UTF-8 inside
 * and UTF-16 at the controls.
 */
#include "settings_dialog.h"

#include "automation/owner_window.h"
#include "automation/variant.h"
#include "settings_form.h"
#include "tape.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

namespace {

// Controls, in the order the fields of settings_form.h name them first.
enum Control : int {
    // accept() adds a refused field's number to this id to find the control to focus, so the field
    // controls must keep the order of the form's field enum. Field 2, for instance, gives 1003,
    // timeoutEdit. Starting at 1001 also keeps clear of IDOK and IDCANCEL.
    portEdit = 1001,
    speedBox,
    timeoutEdit,
    deviceNumberEdit,
    serialEdit,
    innEdit,
    passwordEdit,
    faultBox,
    lineDelayCheck,
    stateHealthLabel,
    discardStateButton,
    tapeView,
    errorLabel,
    showTapeButton,
};

// The end of a long tape is what the operator wants to see.
constexpr std::streamoff tapeTailBytes = 64 * 1024;

std::wstring wide(const std::string& utf8) {
    const std::u16string text = automation::fromUtf8(utf8);
    // wchar_t is 16 bits on Windows, so the UTF-16 units are copied one for one, surrogate pairs
    // included.
    return std::wstring(text.begin(), text.end());
}

std::string utf8(const std::wstring& text) {
    return automation::toUtf8(std::u16string(text.begin(), text.end()));
}

// Line ends as the edit control shows them.
std::wstring withCrLf(const std::wstring& text) {
    // Existing CRs are dropped and one is put before each LF, so both "a\nb" and "a\r\nb" become
    // "a\r\nb" and no CR is doubled. A CR without an LF disappears.
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (const wchar_t c : text) {
        if (c == L'\n') {
            out += L'\r';
        }
        if (c != L'\r') {
            out += c;
        }
    }
    return out;
}

std::string tapeTail(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    // Binary mode makes the end position a byte count. A tape of 100,000 bytes is read from byte
    // 34,464; one of 65,536 bytes or less is read whole.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const bool cut = size > tapeTailBytes;
    in.seekg(cut ? size - tapeTailBytes : 0);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cut) {
        // The cut can fall inside a line or a multi-byte UTF-8 character; a newline byte is no
        // part of such a character, so the text after it decodes properly. A tail without a
        // newline becomes empty, and a cut exactly at a line's start still costs that line.
        const auto newline = text.find('\n');
        text.erase(0, newline == std::string::npos ? text.size() : newline + 1); // start at a whole line
    }
    return text;
}

// Declared ahead because startTapeViewer() needs the module's own path before the definition
// below.
HINSTANCE thisModule();

// One argument of a command line as the program's start-up code splits it
// again (CommandLineToArgvW's rules): the viewer gets the folder whole.
std::wstring quotedArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        // Backslashes are held back until the next character shows whether they precede a quote.
        // Before an ordinary character they go out unchanged; before a quote one backslash becomes
        // three, two for itself and one to escape the quote.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\'); // before the closing quote
    quoted += L'"';
    return quoted;
}

// Starts drvtest-tape on the register's data folder, as a process of its
// own: DRVTEST_TAPE when that names a program, else drvtest-tape.exe beside
// this server or one folder up (the installer puts the servers in x64\ and
// x86\ below the programs). Empty when it started; else the reason.
std::string startTapeViewer(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> candidates;
    // A non-empty variable replaces the search: if the file it names is missing, the places beside
    // this server are not tried. An empty value counts as unset.
    if (const wchar_t* named = _wgetenv(L"DRVTEST_TAPE"); named != nullptr && *named != L'\0') {
        candidates.emplace_back(named);
    } else {
        wchar_t module[MAX_PATH * 4] = {};
        const DWORD length = GetModuleFileNameW(thisModule(), module, static_cast<DWORD>(std::size(module)));
        const std::filesystem::path here = std::filesystem::path(std::wstring(module, length)).parent_path();
        candidates = {here / L"drvtest-tape.exe", here.parent_path() / L"drvtest-tape.exe"};
    }
    for (const auto& program : candidates) {
        std::error_code ec;
        // The error_code overload turns a missing or unreadable path into a skip instead of an
        // exception.
        if (!std::filesystem::is_regular_file(program, ec))
            continue;
        // The program is repeated as the first argument because the started process expects its
        // own name there. The line is a modifiable string since CreateProcessW may write into its
        // buffer.
        std::wstring commandLine =
            quotedArgument(program.wstring()) + L" " + quotedArgument(folder.wstring());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // The first candidate that exists decides the outcome; if it fails to start, the reason is
        // returned and the next one is not tried.
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            return "Программа просмотра ленты " + utf8(program.wstring()) + " не запускается (ошибка " +
                   std::to_string(GetLastError()) + ")";
        }
        // Closing both handles gives up this process's references and leaves the viewer running;
        // keeping them would leak two handles for each press of the button.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return {};
    }
    return "Программа просмотра ленты drvtest-tape.exe не найдена рядом с " +
           (candidates.empty() ? std::string() : utf8(candidates.front().parent_path().wstring()));
}

class Dialog {
public:
    Dialog(EmulatorComponent& component, bool pressOkAtOnce)
        : component_(component), pressOkAtOnce_(pressOkAtOnce) {}
    ~Dialog() {
        // The edit control uses this font without owning it. The Dialog outlives the modal call,
        // so the window is already gone when the font is deleted.
        if (tapeFont_ != nullptr) {
            DeleteObject(tapeFont_);
        }
    }
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            // lParam of WM_INITDIALOG is the Dialog pointer given to DialogBoxIndirectParamW.
            // Messages that arrive earlier, such as WM_SETFONT, find no pointer and get FALSE,
            // which leaves them to the default handling.
            SetWindowLongPtrW(window, DWLP_USER, lParam);
        }
        auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
        return self != nullptr ? self->handle(window, message, wParam) : FALSE;
    }

private:
    INT_PTR handle(HWND window, UINT message, WPARAM wParam) {
        switch (message) {
        case WM_INITDIALOG:
            window_ = window;
            // The controls must exist before the three show calls, which address them by id.
            build();
            showSettings(component_.settings());
            showStateHealth();
            showTape();
            if (pressOkAtOnce_) {
                // Posted rather than called, so that the initialisation finishes first and OK then
                // takes the same path as a real click.
                PostMessageW(window_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            return TRUE;
        case WM_COMMAND:
            return command(LOWORD(wParam));
        default:
            return FALSE;
        }
    }

    INT_PTR command(WORD id) {
        switch (id) {
        case IDOK:
            accept();
            return TRUE;
        case IDCANCEL:
            // Esc and the caption's close box arrive here too. Nothing has been applied by then,
            // and the non-zero result reports that.
            EndDialog(window_, 1);
            return TRUE;
        case showTapeButton:
            if (const std::string why = startTapeViewer(component_.files().tape.parent_path());
                !why.empty()) {
                setText(errorLabel, why);
            }
            return TRUE;
        case discardStateButton:
            if (!component_.device().discardDamagedState()) {
                setText(errorLabel, "Не удалось убрать повреждённый файл состояния");
            }
            // Refreshed after success and failure alike, so the label and the button's enabled
            // state follow what the device now reports.
            showStateHealth();
            return TRUE;
        default:
            return FALSE;
        }
    }

    HWND add(const wchar_t* windowClass, const std::string& text, DWORD style, int id, RECT units) {
        // Positions are given in dialog units and turned into pixels for the dialog's font, so the
        // layout scales with it. The rectangle is a copy, so the caller's stays in units.
        MapDialogRect(window_, &units);
        HWND control = CreateWindowExW(
            0, windowClass, wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, units.left, units.top,
            units.right - units.left, units.bottom - units.top, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
        // A control made with CreateWindowExW starts with the system font, so the dialog's own
        // font is handed on.
        SendMessageW(control, WM_SETFONT, SendMessageW(window_, WM_GETFONT, 0, 0), FALSE);
        return control;
    }

    void labelled(const char* label, const wchar_t* windowClass, DWORD style, int id, int row,
                  int height = 12) {
        // Rows are 16 units apart from 8: row 6 has its field at 104 and its label at 106, two
        // units lower to line up with the text inside the field.
        const int top = 8 + row * 16;
        add(L"STATIC", label, SS_LEFT, -1, RECT{8, top + 2, 100, top + 12});
        add(windowClass, "", style | WS_TABSTOP, id, RECT{102, top, 210, top + height});
    }

    void digits(const char* label, int id, int row, int limit, DWORD extra = 0) {
        labelled(label, L"EDIT", ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | extra, id, row);
        // The limit applies to what the user enters, not to text set by the program. ES_NUMBER
        // blocks typed letters but not pasted ones, so readForm() still has to judge the text.
        SendDlgItemMessageW(window_, id, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
    }

    void build() {
        labelled("Порт:", L"EDIT", ES_AUTOHSCROLL | WS_BORDER, portEdit, 0);
        // For a combo box the height includes the dropped list, hence 120 units here against 12
        // for an edit field.
        labelled("Скорость:", L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, speedBox, 1, 120);
        for (const std::int32_t speed : offeredSpeeds) {
            const auto index = SendDlgItemMessageW(window_, speedBox, CB_ADDSTRING, 0,
                                                   reinterpret_cast<LPARAM>(std::to_wstring(speed).c_str()));
            // The value travels as item data beside the visible text; select() and selected()
            // compare and return that data, so titles can change freely.
            SendDlgItemMessageW(window_, speedBox, CB_SETITEMDATA, static_cast<WPARAM>(index), speed);
        }
        digits("Таймаут, мс:", timeoutEdit, 2, 5);
        digits("Номер ККТ (0 - любая):", deviceNumberEdit, 3, maxDeviceNumberDigits);
        digits("Заводской номер:", serialEdit, 4, maxSerialDigits);
        digits("ИНН:", innEdit, 5, maxInnDigits);
        // The operator password is a secret: never shown on screen.
        digits("Пароль оператора:", passwordEdit, 6, operatorPasswordMaxDigits, ES_PASSWORD);
        labelled("Неисправность:", L"COMBOBOX", CBS_DROPDOWNLIST, faultBox, 7, 80);
        for (const Fault fault : offeredFaults) {
            const auto index = SendDlgItemMessageW(window_, faultBox, CB_ADDSTRING, 0,
                                                   reinterpret_cast<LPARAM>(wide(faultTitle(fault)).c_str()));
            SendDlgItemMessageW(window_, faultBox, CB_SETITEMDATA, static_cast<WPARAM>(index),
                                static_cast<LPARAM>(fault));
        }
        add(L"BUTTON", "Задержка печати по скорости порта", BS_AUTOCHECKBOX | WS_TABSTOP, lineDelayCheck,
            RECT{8, 136, 210, 148});
        add(L"STATIC", "", SS_LEFT, stateHealthLabel, RECT{8, 154, 210, 178});
        add(L"BUTTON", "Сбросить данные ККТ", BS_PUSHBUTTON | WS_TABSTOP, discardStateButton,
            RECT{8, 180, 110, 194});
        add(L"STATIC", "Чековая лента:", SS_LEFT, -1, RECT{220, 8, 380, 18});
        HWND tape = add(L"EDIT", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER,
                        tapeView, RECT{220, 20, 380, 194});
        // A fixed-pitch font keeps the tape's columns aligned. The negative height asks for a
        // character height of 12 rather than a cell height. If creation fails, the view keeps the
        // dialog font set by add().
        tapeFont_ =
            CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
        if (tapeFont_ != nullptr) {
            SendMessageW(tape, WM_SETFONT, reinterpret_cast<WPARAM>(tapeFont_), FALSE);
        }
        add(L"STATIC", "", SS_LEFT, errorLabel, RECT{8, 200, 380, 210});
        add(L"BUTTON", "Показать ленту", BS_PUSHBUTTON | WS_TABSTOP, showTapeButton, RECT{8, 214, 88, 228});
        add(L"BUTTON", "ОК", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, RECT{272, 214, 322, 228});
        add(L"BUTTON", "Отмена", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, RECT{330, 214, 380, 228});
    }

    void setText(int id, const std::string& text) { SetDlgItemTextW(window_, id, wide(text).c_str()); }

    std::string text(int id) const {
        const int length = GetWindowTextLengthW(GetDlgItem(window_, id));
        // One extra unit holds the terminating null that GetDlgItemTextW writes, and it is trimmed
        // off afterwards: "COM3" needs a buffer of five and ends as four.
        std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
        GetDlgItemTextW(window_, id, buffer.data(), length + 1);
        buffer.resize(static_cast<std::size_t>(length));
        return utf8(buffer);
    }

    void select(int box, LPARAM data) {
        const auto count = SendDlgItemMessageW(window_, box, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // A value that is not in the list leaves the selection as it was; in a freshly filled
            // box that means nothing is selected, and selected() then gives -1.
            if (SendDlgItemMessageW(window_, box, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
                SendDlgItemMessageW(window_, box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            }
        }
    }

    LPARAM selected(int box) const {
        const auto index = SendDlgItemMessageW(window_, box, CB_GETCURSEL, 0, 0);
        return index == CB_ERR
                   ? -1
                   : SendDlgItemMessageW(window_, box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    }

    void showSettings(const Settings& settings) {
        const SettingsForm form = formOf(settings);
        setText(portEdit, form.port);
        select(speedBox, form.speed);
        setText(timeoutEdit, form.timeout);
        setText(deviceNumberEdit, form.deviceNumber);
        setText(serialEdit, form.serial);
        setText(innEdit, form.inn);
        setText(passwordEdit, form.password);
        select(faultBox, static_cast<LPARAM>(form.fault));
        CheckDlgButton(window_, lineDelayCheck, form.lineDelay ? BST_CHECKED : BST_UNCHECKED);
    }

    SettingsForm readFields() const {
        SettingsForm form;
        form.port = text(portEdit);
        // With nothing selected, -1 goes into the form as the speed; the fault below is read in
        // the same way.
        form.speed = static_cast<std::int32_t>(selected(speedBox));
        form.timeout = text(timeoutEdit);
        form.deviceNumber = text(deviceNumberEdit);
        form.serial = text(serialEdit);
        form.inn = text(innEdit);
        form.password = text(passwordEdit);
        form.fault = static_cast<Fault>(selected(faultBox));
        form.lineDelay = IsDlgButtonChecked(window_, lineDelayCheck) == BST_CHECKED;
        return form;
    }

    void accept() {
        // The current settings go in beside the fields. A refusal returns before changeSettings(),
        // so the component is left untouched and the dialog stays open for a correction.
        const FormReading reading = readForm(readFields(), component_.settings());
        if (reading.refusal) {
            setText(errorLabel, reading.refusal->reason);
            SetFocus(GetDlgItem(window_, portEdit + static_cast<int>(reading.refusal->field)));
            if (pressOkAtOnce_) {
                EndDialog(window_, 1); // nobody is there to correct the field
            }
            return;
        }
        if (!component_.changeSettings(*reading.settings)) {
            setText(errorLabel, "Настройки применены, но не сохранены в файл");
        }
        EndDialog(window_, 0);
    }

    void showStateHealth() {
        const Device& device = component_.device();
        if (device.isDamaged()) {
            setText(stateHealthLabel, "Файл состояния ККТ повреждён (" + device.damageProblem() + "): " +
                                          component_.files().state.string() + ". Команды не выполняются.");
        } else if (device.isUnavailable()) {
            setText(stateHealthLabel,
                    "Данные ККТ недоступны (" + device.unavailableProblem() + "). Команды не выполняются.");
        } else {
            setText(stateHealthLabel, "Данные ККТ в порядке");
        }
        // Discarding is offered for damaged data only; when the data is merely unavailable the
        // button stays disabled.
        EnableWindow(GetDlgItem(window_, discardStateButton), device.isDamaged());
    }

    void showTape() {
        const std::wstring tape = withCrLf(wide(tapeTail(component_.files().tape)));
        SetDlgItemTextW(window_, tapeView, tape.c_str());
        // The length is taken after the line ends are widened, because the edit control counts the
        // CRs in its positions too.
        const auto end = static_cast<WPARAM>(tape.size());
        SendDlgItemMessageW(window_, tapeView, EM_SETSEL, end, static_cast<LPARAM>(end));
        // Setting the selection moves the caret but does not scroll, so without this message the
        // view would stay at the top. The tape is read once, when the dialog opens.
        SendDlgItemMessageW(window_, tapeView, EM_SCROLLCARET, 0, 0);
    }

    EmulatorComponent& component_;
    bool pressOkAtOnce_;
    // Null until WM_INITDIALOG; the methods that reach controls depend on it.
    HWND window_ = nullptr;
    HFONT tapeFont_ = nullptr;
};

// An empty dialog template: the caption, the dialog font and the size; the
// controls are made when it starts.
std::vector<DWORD> dialogTemplate() {
    // The template is a packed run of 16-bit words whose order Windows prescribes. DS_SETFONT in
    // the style is what makes the point size and typeface at the end part of it.
    std::vector<WORD> words;
    const auto put32 = [&words](DWORD value) {
        // Low word first, as a 32-bit value lies in memory on Windows.
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    };
    const auto putText = [&words](const std::wstring& text) {
        words.insert(words.end(), text.begin(), text.end());
        words.push_back(0);
    };
    put32(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU); // style
    put32(0);                                                                           // extended style
    words.push_back(0);                                                                 // controls
    // DS_CENTER overrides the zero position. 388 by 236 leaves 8 units beyond the controls, which
    // reach to 380 and 228.
    for (const short value : {short{0}, short{0}, short{388}, short{236}}) {
        words.push_back(static_cast<WORD>(value)); // x, y, width, height
    }
    words.push_back(0); // no menu
    words.push_back(0); // the dialog class
    putText(wide("Настройки ККТ (эмулятор)"));
    words.push_back(8); // point size
    putText(L"MS Shell Dlg");
    // Windows wants the template aligned to a DWORD, which a vector of WORDs does not promise. The
    // count is rounded up, so five words would take three DWORDs, with the spare half left zero.
    std::vector<DWORD> aligned((words.size() + 1) / 2, 0);
    std::memcpy(aligned.data(), words.data(), words.size() * sizeof(WORD));
    return aligned;
}

// The window the dialog is owned by: the one the component host names
// (automation/owner_window.h), owned by the bench's window, when it names
// one that is still there; else the caller's active window, as in the
// caller's own process.
HWND ownerOfTheDialog() {
    // The named handle is wider than a pointer in a 32-bit build; a value that does not fit is
    // ignored instead of being cut down to some other window's handle.
    if (const auto named = automation::ownerWindow(); named && *named <= UINTPTR_MAX) {
        const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*named));
        if (IsWindow(window)) {
            return window;
        }
    }
    // This looks at the calling thread's windows and can be null, in which case the dialog has no
    // owner.
    return GetActiveWindow();
}

HINSTANCE thisModule() {
    HMODULE self = nullptr;
    // The function's own address identifies the module that contains it, the server and not the
    // program that loaded it. The reference count is left unchanged, so there is nothing to
    // release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &self);
    return self;
}

} // namespace

int showNativeSettingsDialog(EmulatorComponent& component) {
    const char* seam = std::getenv("DRVTEST_EMULATOR_DIALOG");
    // The value "accept" makes the dialog press its own OK, for runs without a user; with the
    // variable unset or different it waits for input.
    Dialog dialog(component, seam != nullptr && std::string_view(seam) == "accept");
    const std::vector<DWORD> layout = dialogTemplate();
    // The call returns only after the dialog has ended, so the template and the Dialog can live on
    // this stack frame.
    const INT_PTR result =
        DialogBoxIndirectParamW(thisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()),
                                ownerOfTheDialog(), &Dialog::procedure, reinterpret_cast<LPARAM>(&dialog));
    // Zero comes from an accepted form. Cancel gives 1 and a dialog that could not be created
    // gives -1; the caller sees 1 for both.
    return result == 0 ? 0 : 1;
}

} // namespace emulator
