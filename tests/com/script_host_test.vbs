' The COM servers as the platform's VBScript host sees them: variables go by
' reference, small numbers as 16-bit integers, booleans and unassigned
' variables in their own kinds; what the component writes must reach them.
' Prints one line per failed check and "script host checks done: N failed".
Option Explicit
Dim probe, failures
failures = 0
Set probe = CreateObject("DrvTest.ScriptProbe")

Sub Check(name, ok)
    If Not ok Then
        WScript.Echo "FAIL: " & name
        failures = failures + 1
    End If
End Sub

Dim small
small = 5
probe.Store small, 6
Check "a small integer variable takes a small value (" & small & ")", small = 6
probe.Store small, 70000
Check "a small integer variable takes a 32-bit value (" & small & ")", small = 70000

Dim flag
flag = False
probe.Store flag, -1
Check "a boolean variable takes the written value (" & flag & ")", CLng(flag) = -1

Dim unassigned
probe.Store unassigned, 42
Check "an unassigned variable takes the written value (" & unassigned & ")", unassigned = 42

Dim count
count = 21
probe.Twice count
Check "the component reads the variable's value (" & count & ")", count = 42

Dim big
big = 100000
probe.Twice big
Check "a 32-bit variable is changed in place (" & big & ")", big = 200000

On Error Resume Next
probe.Fail 3
Dim number
number = Err.Number
On Error Goto 0
WScript.Echo "error number " & Hex(number)
Check "a failure with the component's number 3 is an error carrying it (" & Hex(number) & ")", _
    number < 0 And (number And &HFFFF&) = 3

WScript.Echo "script host checks done: " & failures & " failed"
