<?xml version="1.0" encoding="utf-8"?>
<!-- The live-update catalogue the support site answers for K7-Z690 (any Model query is served this file). -->
<LiveUpdate>
  <Download URL="Global">
    <Global>/files</Global>
  </Download>
  <Drivers>
    <Item Title="LAN Driver" Date="2026/03/01" DriverId="LAN225" Version="2.1.3">
      <Description>Intel I225-V network adapter</Description>
      <File OS="Windows 10 64bit" Version="2.1.3" Size="0.2MB">/files/lan225.zip</File>
      <FileExecute>fakesetup.exe</FileExecute>
      <FileParameter>/id=lan</FileParameter>
    </Item>
  </Drivers>
</LiveUpdate>
