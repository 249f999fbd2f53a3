' Both classes created by ProgID and used, as an installed application's
' script would. A host that finds no server of its own architecture prints
' CreateObject's error.
Option Explicit
On Error Resume Next

Dim factory, root, bare
Set factory = CreateObject("QuorXML.QuorXMLFactory")
If Err.Number <> 0 Then
  WScript.Echo "CreateObject: 0x" & Hex(Err.Number)
  WScript.Quit
End If
Set bare = CreateObject("QuorXML.QuorElement")
If Err.Number <> 0 Then
  WScript.Echo "CreateObject QuorElement: 0x" & Hex(Err.Number)
  WScript.Quit
End If
Set root = factory.CreateRootElement("Listed")
root.AddAttribute "by", "listing"
bare.AddAttribute "name", "none yet"
WScript.Echo root.Persist() & " " & bare.Persist()
If Err.Number <> 0 Then WScript.Echo "failed: 0x" & Hex(Err.Number) & " " & Err.Description
