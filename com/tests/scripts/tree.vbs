' A VBScript client of IQuorElement2: every attribute and child of a
' restored text whose names the script does not know, a tree built and read
' back, and the failures through Err, Err.Source naming the class.
Option Explicit

Dim factory, root, text, names, name, doc, section, item, i, again, s
Set factory = CreateObject("QuorXML.QuorXMLFactory")

' VBScript strings know no escapes: only a doubled quote stands for one.
text = "<Scene Title=""A \""quoted\"" \<b\>"" file=""C:\\tmp\/x"" units=""mm"">" & _
       "<Light/><group><shape kind=""sphere""/></group><shape kind=""box""/></Scene>"
Set root = factory.RestoreElement(text)

Sub Show(element, indent)
  Dim name
  WScript.Echo indent & element.GetName()
  For Each name In element.AttributeNames
    WScript.Echo indent & "  @" & name & " = " & element.GetAttribute(name)
  Next
  For Each name In element.ElementNames
    Show element.GetElement(name), indent & "  "
  Next
End Sub

Show root, ""

Set names = root.AttributeNames
WScript.Echo "count: " & names.Count & ", first: " & names(0) & ", last: " & names.Item(names.Count - 1)
WScript.Echo "has units: " & root.HasAttribute("units") & ", has Units: " & root.HasAttribute("Units") & _
             ", has group: " & root.HasElement("group") & ", has shape@: " & root.HasAttribute("shape")

' Building: a numbered list with zero-padded names reads back in order.
Set doc = factory.CreateRootElement("Document")
doc.AddAttribute "version", "2"
Set section = doc.AddElement("Section")
section.AddAttribute "count", "3"
For i = 3 To 1 Step -1
  Set item = section.AddElement("Item" & Right("000" & i, 4))
  item.AddAttribute "n", CStr(i * 10)
Next
WScript.Echo "built: " & doc.Persist()
Set again = factory.RestoreElement(doc.Persist())
For Each name In again.GetElement("Section").ElementNames
  WScript.Echo "item " & name & " n=" & again.GetElement("Section").GetElement(name).GetAttribute("n")
Next

' (Characters beyond any code page are JScript's part, tree.js: Wine's
' VBScript has no ChrW.)

On Error Resume Next

Err.Clear
s = root.GetAttribute("colour")
WScript.Echo "missing attribute: 0x" & Hex(Err.Number) & " " & Err.Description & " [" & Err.Source & "]"

Err.Clear
Set item = root.GetElement("nothing")
WScript.Echo "missing element: 0x" & Hex(Err.Number) & " " & Err.Description & " [" & Err.Source & "]"

Err.Clear
root.AddAttribute "units", "cm"
WScript.Echo "duplicate attribute: 0x" & Hex(Err.Number) & " " & Err.Description

Err.Clear
Set item = root.AddElement("group")
WScript.Echo "duplicate element: 0x" & Hex(Err.Number) & " " & Err.Description

Err.Clear
Set item = root.AddElement("a/b")
WScript.Echo "bad name: 0x" & Hex(Err.Number) & " " & Err.Description

Err.Clear
s = names.Item(3)
WScript.Echo "bad index: 0x" & Hex(Err.Number) & " " & Err.Description & " [" & Err.Source & "]"

Err.Clear
Set item = factory.CreateRootElement("a<b")
WScript.Echo "factory: 0x" & Hex(Err.Number) & " " & Err.Description & " [" & Err.Source & "]"

On Error GoTo 0
WScript.Echo "unchanged: " & CStr(root.Persist() = text)
Set names = Nothing
Set item = Nothing
Set again = Nothing
Set section = Nothing
Set doc = Nothing
Set root = Nothing
Set factory = Nothing
WScript.Echo "done"
