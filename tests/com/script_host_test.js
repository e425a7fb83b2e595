// The COM servers as the platform's JScript host sees them: JScript passes
// its values by value, and reads a failure's number from the exception.
// Prints one line per failed check and "script host checks done: N failed".
var probe = new ActiveXObject("DrvTest.ScriptProbe");
var failures = 0;

function check(name, ok) {
    if (!ok) {
        WScript.Echo("FAIL: " + name);
        failures++;
    }
}

var number = 0;
try {
    probe.Fail(3);
    check("the failing call raises an error", false);
} catch (e) {
    number = e.number;
}
WScript.Echo("error number " + number);
check("a failure with the component's number 3 is an error carrying it (" + number + ")",
      number < 0 && (number & 0xFFFF) == 3);

var stored = false;
try {
    // A value is no variable: the component cannot write into it, and says so.
    probe.Twice(21);
} catch (e) {
    stored = true;
}
check("writing into a value fails", stored);

WScript.Echo("script host checks done: " + failures + " failed");
