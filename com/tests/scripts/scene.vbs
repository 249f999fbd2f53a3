' A VBScript client of the server: the factory by ProgID, a named root, the
' worked example restored and written back, and failures through Err.
Option Explicit

Dim factory, root, restored, text, element
Set factory = CreateObject("QuorXML.QuorXMLFactory")

Set root = factory.CreateRootElement("Scene")
WScript.Echo "name: " & root.GetName()
WScript.Echo "persist: " & root.Persist()

' VBScript strings know no escapes: only a doubled quote stands for one.
text = "<Scene Title=""A \""quoted\"" \<b\>"" file=""C:\\tmp\/x"" units=""mm"">" & _
       "<Light/><group><shape kind=""sphere""/></group><shape kind=""box""/></Scene>"
WScript.Echo "length: " & Len(text)
Set restored = factory.RestoreElement(text)
WScript.Echo "restored: " & restored.GetName()
WScript.Echo "written: " & restored.Persist()
WScript.Echo "same: " & CStr(restored.Persist() = text)

On Error Resume Next

Err.Clear
Set element = factory.CreateRootElement("a<b")
WScript.Echo "invalid name: 0x" & Hex(Err.Number) & " " & Err.Description

Err.Clear
Set element = factory.RestoreElement(" <a/>")
WScript.Echo "malformed: 0x" & Hex(Err.Number) & " " & Err.Description

Err.Clear
Set element = factory.RestoreElement("<a x='1'/>")
WScript.Echo "malformed: 0x" & Hex(Err.Number) & " " & Err.Description

Err.Clear
Set element = factory.RestoreElement("")
WScript.Echo "empty: 0x" & Hex(Err.Number) & " " & Err.Description

' The position of LoadElement is an [in, out] long: VBScript passes its
' variables as VARIANTs by reference, which the type information refuses.
Dim position
position = 0
Err.Clear
root.LoadElement "<a/>", position
WScript.Echo "LoadElement: " & Err.Number & " position " & position

On Error GoTo 0
Set element = Nothing
Set restored = Nothing
Set root = Nothing
Set factory = Nothing
WScript.Echo "done"
