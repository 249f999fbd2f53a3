' One use of the server from a script host: creation by ProgID, a restored
' tree written back and a method reached through the type library. A host
' that finds no server of its own architecture prints CreateObject's error.
Option Explicit
On Error Resume Next

Dim factory, root
Set factory = CreateObject("QuorXML.QuorXMLFactory")
If Err.Number <> 0 Then
  WScript.Echo "CreateObject: 0x" & Hex(Err.Number)
  WScript.Quit
End If
Set root = factory.RestoreElement("<Side by=""both""><child/></Side>")
WScript.Echo root.GetName() & " " & root.Persist()
If Err.Number <> 0 Then WScript.Echo "failed: 0x" & Hex(Err.Number) & " " & Err.Description
