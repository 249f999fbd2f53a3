' A VBScript client of IQuorElement3 under a comma-decimal user locale (the
' test runs it with LC_ALL=de_DE.UTF-8): a restored text changed in place,
' numbers written and read through SetAttribute and GetNumber, which keep
' the text form whatever the locale, and a removed child that the script
' still holds.
Option Explicit

Function YesNo(value)
  If value Then YesNo = "yes" Else YesNo = "no"
End Function

Dim factory, root, cache, window, x, s
Set factory = CreateObject("QuorXML.QuorXMLFactory")

' The locale is German: VBScript itself writes 0.5 as 0,5 and reads "0,5".
WScript.Echo "locale: " & CStr(0.5) & " " & YesNo(CDbl("0,5") = 0.5)

Set root = factory.RestoreElement("<Settings gridSize=""10"" theme=""dark"" x=""0.5"">" & _
                                  "<Cache size=""3""/><Window width=""800""/></Settings>")
root.SetAttribute "y", 0.1
root.SetAttribute "gridSize", 20
root.SetAttribute "visible", True
x = 0.25
root.SetAttribute "z", x
WScript.Echo "x is 0.5: " & YesNo(root.GetNumber("x") = 0.5)
WScript.Echo "y reads 0.1: " & YesNo(root.GetNumber("y") = 0.1) & ", stored as " & root.GetAttribute("y")

' AddAttribute takes text, which VBScript makes by the locale: why numbers go
' through SetAttribute.
root.AddAttribute "old", 0.1
WScript.Echo "AddAttribute stored: " & root.GetAttribute("old") & ", removed: " & YesNo(root.RemoveAttribute("old"))

WScript.Echo "removed theme: " & YesNo(root.RemoveAttribute("theme")) & ", again: " & YesNo(root.RemoveAttribute("theme"))
Set cache = root.GetElement("Cache")
WScript.Echo "removed Cache: " & YesNo(root.RemoveElement("Cache")) & ", again: " & YesNo(root.RemoveElement("Cache"))
WScript.Echo "held Cache: " & cache.Persist()
Set window = root.GetElement("Window")
window.SetAttribute "width", window.GetNumber("width") + 224
WScript.Echo root.Persist()

On Error Resume Next
Err.Clear
s = root.GetNumber("visible")
WScript.Echo "not a number: 0x" & Hex(Err.Number) & " " & Err.Description
Err.Clear
root.SetAttribute "when", Null
WScript.Echo "null: 0x" & Hex(Err.Number) & " " & Err.Description
Err.Clear
s = root.GetNumber("nothing")
WScript.Echo "missing: 0x" & Hex(Err.Number) & " " & Err.Description
On Error GoTo 0

Set window = Nothing
Set cache = Nothing
Set root = Nothing
Set factory = Nothing
WScript.Echo "done"
