<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ko">
<context>
    <name>DeviceCardDelegate</name>
    <message>
        <source>메모 저장 안 됨</source>
        <translation>Memo not saved</translation>
    </message>
    <message>
        <source>다시 시도</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>DeviceCatalogue</name>
    <message>
        <source>홉매트 (바닥)</source>
        <translation>Hopmat (floor)</translation>
    </message>
    <message>
        <source>홉매트 (벽)</source>
        <translation>Hopmat (wall)</translation>
    </message>
    <message>
        <source>홉매트</source>
        <translation>Hopmat</translation>
    </message>
    <message>
        <source>문토 경찰차</source>
        <translation>Munto police car</translation>
    </message>
    <message>
        <source>문토 구급차</source>
        <translation>Munto ambulance</translation>
    </message>
    <message>
        <source>문토 소방차</source>
        <translation>Munto fire engine</translation>
    </message>
    <message>
        <source>문토 교통표지판</source>
        <translation>Munto traffic sign</translation>
    </message>
    <message>
        <source>홉매트 벡사</source>
        <translation>Hopmat Vexa</translation>
    </message>
    <message>
        <source>문토</source>
        <translation>Munto</translation>
    </message>
    <message>
        <source>전체</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Sensor (바닥)</source>
        <translation>Sensor (floor)</translation>
    </message>
    <message>
        <source>Things (벽)</source>
        <translation>Things (wall)</translation>
    </message>
    <message>
        <source>경찰차</source>
        <translation>Police car</translation>
    </message>
    <message>
        <source>구급차</source>
        <translation>Ambulance</translation>
    </message>
    <message>
        <source>소방차</source>
        <translation>Fire engine</translation>
    </message>
    <message>
        <source>교통표지판</source>
        <translation>Traffic sign</translation>
    </message>
</context>
<context>
    <name>DeviceColumns</name>
    <message>
        <source>불러온 시각</source>
        <translation>Loaded at</translation>
    </message>
    <message>
        <source>이름</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>종류</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>그룹</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>상태</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>볼륨 (%)</source>
        <translation>Volume (%)</translation>
    </message>
    <message>
        <source>회전</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>메모</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source>온라인</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>오프라인</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>위쪽</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>오른쪽</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>아래쪽</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>왼쪽</source>
        <translation>Left</translation>
    </message>
</context>
<context>
    <name>HistoryLink</name>
    <message>
        <source>변경 기록</source>
        <translation>Change history</translation>
    </message>
    <message>
        <source>이 장치의 변경 기록</source>
        <translation>This device&apos;s change history</translation>
    </message>
</context>
<context>
    <name>OutcomeReport</name>
    <message>
        <source>설정이 적용되었습니다.</source>
        <translation>Settings applied.</translation>
    </message>
    <message>
        <source>MQTT 연결 실패</source>
        <translation>MQTT connection failed</translation>
    </message>
    <message>
        <source>전송 중 오류 발생</source>
        <translation>Error while sending</translation>
    </message>
    <message>
        <source>전송 중 오류 발생: </source>
        <translation>Error while sending: </translation>
    </message>
    <message>
        <source>실패</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>실패: </source>
        <translation>Failed: </translation>
    </message>
    <message>
        <source>저장하지 못했습니다</source>
        <translation>Could not be saved</translation>
    </message>
    <message>
        <source>연결되었습니다</source>
        <translation>Connected</translation>
    </message>
</context>
<context>
    <name>TroubleText</name>
    <message>
        <source>서버에 연결할 수 없습니다</source>
        <translation>Cannot connect to the server</translation>
    </message>
    <message>
        <source>서버가 응답하지 않습니다</source>
        <translation>The server is not responding</translation>
    </message>
    <message>
        <source>서버 주소를 찾을 수 없습니다</source>
        <translation>The server address cannot be found</translation>
    </message>
    <message>
        <source>서버 인증서를 확인할 수 없습니다: 신뢰할 수 없는 발급 기관입니다</source>
        <translation>Cannot verify the server certificate: the issuer is not trusted</translation>
    </message>
    <message>
        <source>서버 인증서를 확인할 수 없습니다: 인증서의 이름이 서버 주소와 다릅니다</source>
        <translation>Cannot verify the server certificate: its name does not match the server address</translation>
    </message>
    <message>
        <source>서버 인증서를 확인할 수 없습니다: 인증서가 만료되었거나 아직 유효하지 않습니다</source>
        <translation>Cannot verify the server certificate: it has expired or is not yet valid</translation>
    </message>
    <message>
        <source>서버 인증서를 확인할 수 없습니다</source>
        <translation>Cannot verify the server certificate</translation>
    </message>
    <message>
        <source>보안 연결(TLS)을 맺지 못했습니다</source>
        <translation>Could not set up a secure (TLS) connection</translation>
    </message>
    <message>
        <source>인증서 또는 키 파일을 읽을 수 없습니다</source>
        <translation>Cannot read the certificate or key file</translation>
    </message>
    <message>
        <source>사용자 이름 또는 비밀번호가 올바르지 않습니다</source>
        <translation>Incorrect user name or password</translation>
    </message>
    <message>
        <source>서버가 접속을 허가하지 않았습니다: 사용자 이름, 비밀번호 또는 접속 권한을 확인하세요</source>
        <translation>The server refused access: check the user name, password or access rights</translation>
    </message>
    <message>
        <source>암호화되지 않은 연결이어서 비밀번호를 보내지 않았습니다</source>
        <translation>The password was not sent because the connection is not encrypted</translation>
    </message>
    <message>
        <source>서버에 연결하지 못했습니다</source>
        <translation>Could not connect to the server</translation>
    </message>
    <message>
        <source>서버와의 연결이 끊어졌습니다</source>
        <translation>The connection to the server was lost</translation>
    </message>
    <message>
        <source>메시지를 보내지 못했습니다</source>
        <translation>Could not send the message</translation>
    </message>
    <message>
        <source>서버가 메시지 수신을 확인하지 않았습니다</source>
        <translation>The server did not confirm receiving the message</translation>
    </message>
    <message>
        <source>목록이 너무 큽니다</source>
        <translation>The list is too large</translation>
    </message>
    <message>
        <source>서버가 이 MQTT 버전을 받지 않습니다</source>
        <translation>The server does not accept this MQTT version</translation>
    </message>
    <message>
        <source>서버가 클라이언트 ID를 거부했습니다: %1자로, MQTT 3.1의 한도인 %2자를 넘습니다</source>
        <translation>The server refused the client ID: it has %1 characters, more than the %2 that MQTT 3.1 allows</translation>
    </message>
    <message>
        <source>서버가 클라이언트 ID를 거부했습니다</source>
        <translation>The server refused the client ID</translation>
    </message>
    <message>
        <source>서버를 지금 사용할 수 없습니다</source>
        <translation>The server is unavailable</translation>
    </message>
    <message>
        <source>같은 시리얼로 로그인한 다른 조이라 매니저가 연결을 가져갔을 수 있습니다</source>
        <translation>Another Joyra Manager signed in with the same serial may have taken the connection</translation>
    </message>
</context>
<context>
    <name>UrlOpening</name>
    <message>
        <source>브라우저를 열 수 없습니다: %1</source>
        <translation>Cannot open the browser: %1</translation>
    </message>
</context>
<context>
    <name>joyra::AppBar</name>
    <message>
        <source>연결 설정</source>
        <translation>Connection settings</translation>
    </message>
</context>
<context>
    <name>joyra::BulkSettingsFlow</name>
    <message>
        <source>다른 일괄 설정이 진행 중입니다.</source>
        <translation>Another bulk change is running.</translation>
    </message>
</context>
<context>
    <name>joyra::BulkSettingsPage</name>
    <message>
        <source>적용</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>일괄 설정</source>
        <translation>Bulk settings</translation>
    </message>
    <message>
        <source>대상 기기</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>오프라인 기기 제외</source>
        <translation>Leave out offline devices</translation>
    </message>
    <message>
        <source>다시 적용할 기기가 없습니다.</source>
        <translation>No devices left to apply again.</translation>
    </message>
    <message>
        <source>%1 %2대</source>
        <translation>%2 × %1</translation>
    </message>
    <message>
        <source>기타 %1대</source>
        <translation>%1 × other</translation>
    </message>
    <message>
        <source>선택한 기기 %1대</source>
        <translation>%1 selected</translation>
    </message>
    <message>
        <source>그중 오프라인 %1대</source>
        <translation>%1 of them offline</translation>
    </message>
    <message>
        <source>홉매트 기기에만 적용됩니다.</source>
        <translation>Applies to Hopmat devices only.</translation>
    </message>
    <message>
        <source>일괄 설정 진행</source>
        <translation>Bulk settings progress</translation>
    </message>
    <message>
        <source>중지</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>적용되지 않은 기기</source>
        <translation>Devices not applied</translation>
    </message>
    <message>
        <source>적용 중: %1</source>
        <translation>Applying: %1</translation>
    </message>
    <message>
        <source>목록을 다시 불러오는 중...</source>
        <translation>Reloading the list...</translation>
    </message>
    <message>
        <source>지금 기기까지 적용하고 중지합니다.</source>
        <translation>Stopping after the current device.</translation>
    </message>
    <message>
        <source>%1대 적용됨 · %2대 실패 · %3대 반영되지 않음</source>
        <translation>%1 applied · %2 failed · %3 not stored</translation>
    </message>
    <message>
        <source> · %1대 보내지 않음</source>
        <translation> · %1 not sent</translation>
    </message>
    <message>
        <source>보내지 않음</source>
        <translation>Not sent</translation>
    </message>
    <message>
        <source>반영되지 않음</source>
        <translation>Not stored</translation>
    </message>
    <message>
        <source>Enter로 기기 열기</source>
        <translation>Press Enter to open the device</translation>
    </message>
    <message>
        <source>바꾸지 않음</source>
        <translation>Unchanged</translation>
    </message>
    <message>
        <source>적용 (%1대)</source>
        <translation>Apply (%1)</translation>
    </message>
    <message>
        <source>일괄 설정 중</source>
        <translation>Bulk change running</translation>
    </message>
    <message>
        <source>일괄 설정이 진행 중입니다. 지금 기기까지 적용하고 중지할까요?</source>
        <translation>A bulk change is running. Stop after the current device?</translation>
    </message>
    <message>
        <source>중지하고 나가기</source>
        <translation>Stop and leave</translation>
    </message>
    <message>
        <source>머무르기</source>
        <translation>Stay</translation>
    </message>
    <message>
        <source>보내지 않음: </source>
        <translation>Not sent: </translation>
    </message>
    <message>
        <source>점검 중 기기 제외</source>
        <translation>Leave out devices under maintenance</translation>
    </message>
    <message>
        <source>그중 점검 중 %1대</source>
        <translation>%1 of them under maintenance</translation>
    </message>
</context>
<context>
    <name>joyra::ChangeHistory</name>
    <message>
        <source>변경 기록을 저장할 수 없습니다: SQLite 드라이버가 없습니다</source>
        <translation>The change history cannot be kept: the SQLite driver is missing</translation>
    </message>
    <message>
        <source>변경 기록 파일을 열 수 없습니다</source>
        <translation>The change history file cannot be opened</translation>
    </message>
    <message>
        <source>변경 기록 파일이 손상되었습니다</source>
        <translation>The change history file is damaged</translation>
    </message>
    <message>
        <source>변경 기록 파일이 이 프로그램보다 새 버전에서 만들어졌습니다</source>
        <translation>The change history file was made by a newer version of this program</translation>
    </message>
    <message>
        <source>변경 기록 파일에 쓸 수 없습니다</source>
        <translation>The change history file cannot be written</translation>
    </message>
    <message>
        <source>변경 기록을 파일에 저장하지 못했습니다</source>
        <translation>The change history could not be saved to its file</translation>
    </message>
</context>
<context>
    <name>joyra::ConnectionSettingsDialog</name>
    <message>
        <source>연결 설정</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>연결 확인</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>저장</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>MQTT 버전</source>
        <translation>MQTT version</translation>
    </message>
    <message>
        <source>MQTT 3.1.1로 전환</source>
        <translation>Switch to MQTT 3.1.1</translation>
    </message>
    <message>
        <source>MQTT 3.1.1로 바꿔 다시 확인할 수 있습니다.</source>
        <translation>You can switch to MQTT 3.1.1 and check again.</translation>
    </message>
</context>
<context>
    <name>joyra::ConnectionSettingsForm</name>
    <message>
        <source>서버 주소를 입력해주세요.</source>
        <translation>Enter the server address.</translation>
    </message>
    <message>
        <source>포트는 1부터 65535까지의 숫자로 입력해주세요.</source>
        <translation>Enter a port number from 1 to 65535.</translation>
    </message>
    <message>
        <source>클라이언트 인증서와 키는 함께 지정해주세요.</source>
        <translation>Give the client certificate and the key together.</translation>
    </message>
    <message>
        <source>비밀번호를 쓰려면 사용자 이름도 입력해주세요.</source>
        <translation>To use a password, enter a user name too.</translation>
    </message>
    <message>
        <source>비밀번호를 보내지 않았습니다. TLS를 켜거나 비밀번호를 지우세요.</source>
        <translation>The password was not sent. Turn on TLS or clear the password.</translation>
    </message>
    <message>
        <source>연결하는 중…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>저장하는 중…</source>
        <translation>Saving…</translation>
    </message>
    <message>
        <source>열린 화면을 닫지 않아 저장하지 않았습니다.</source>
        <translation>Not saved: an open screen was not closed.</translation>
    </message>
    <message>
        <source>연결 설정을 저장하지 못했습니다.</source>
        <translation>Could not save the connection settings.</translation>
    </message>
</context>
<context>
    <name>joyra::DeviceCardDelegate</name>
    <message>
        <source>메모가 저장되지 않았습니다: %1</source>
        <translation>The memo was not saved: %1</translation>
    </message>
</context>
<context>
    <name>joyra::DeviceListModel</name>
    <message>
        <source>%1, %2, 온라인</source>
        <translation>%1, %2, online</translation>
    </message>
    <message>
        <source>%1, %2, 오프라인</source>
        <translation>%1, %2, offline</translation>
    </message>
    <message>
        <source>메모가 저장되지 않았습니다: %1</source>
        <translation>The memo was not saved: %1</translation>
    </message>
    <message>
        <source>설정이 서버에 반영되지 않았습니다</source>
        <translation>The settings did not reach the server</translation>
    </message>
    <message>
        <source>메모 저장됨</source>
        <translation>Memo saved</translation>
    </message>
    <message>
        <source>오프라인 (%1 이전부터)</source>
        <translation>Offline (since before %1)</translation>
    </message>
    <message>
        <source>오프라인 (%1부터)</source>
        <translation>Offline (since %1)</translation>
    </message>
    <message>
        <source>점검 중</source>
        <translation>Under maintenance</translation>
    </message>
    <message>
        <source>상태 바뀜</source>
        <translation>State changed</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>메모: %1</source>
        <translation>Memo: %1</translation>
    </message>
</context>
<context>
    <name>joyra::DeviceListView</name>
    <message>
        <source>장치 목록</source>
        <translation>Device list</translation>
    </message>
</context>
<context>
    <name>joyra::DeviceRemarkField</name>
    <message>
        <source>메모</source>
        <translation>Memo</translation>
    </message>
</context>
<context>
    <name>joyra::DeviceSettingsFlow</name>
    <message>
        <source>별명은 10자 이내로 입력해주세요.</source>
        <translation>Keep the nickname to 10 characters or fewer.</translation>
    </message>
</context>
<context>
    <name>joyra::DeviceTableView</name>
    <message>
        <source>장치 표</source>
        <translation>Device table</translation>
    </message>
    <message>
        <source>표시할 열</source>
        <translation>Columns to show</translation>
    </message>
</context>
<context>
    <name>joyra::EditDeviceScreen</name>
    <message>
        <source>기기가 오프라인입니다. 지금은 명령을 받지 못하며, 설정은 서버에 저장됩니다.</source>
        <translation>The device is offline. It cannot take commands now; the settings are saved on the server.</translation>
    </message>
    <message>
        <source>저장하지 않은 변경 사항이 있습니다.</source>
        <translation>There are unsaved changes.</translation>
    </message>
    <message>
        <source>별명 편집</source>
        <translation>Edit nickname</translation>
    </message>
    <message>
        <source>마지막으로 연결된 WiFi 정보입니다.</source>
        <translation>The Wi-Fi network the device last joined.</translation>
    </message>
    <message>
        <source>WiFi 정보 변경은 </source>
        <translation>To change the Wi-Fi details, see the </translation>
    </message>
    <message>
        <source>매뉴얼</source>
        <translation>manual</translation>
    </message>
    <message>
        <source>을 참고해주세요.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>WiFi 정보</source>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <source>SSID</source>
        <translation>SSID</translation>
    </message>
    <message>
        <source>비밀번호</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>설치 방향에 맞게 선택하세요.</source>
        <translation>Choose to match how the device is mounted.</translation>
    </message>
    <message>
        <source>비밀번호 숨기기</source>
        <translation>Hide password</translation>
    </message>
    <message>
        <source>비밀번호 보기</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>저장 중...</source>
        <translation>Saving...</translation>
    </message>
    <message>
        <source>저 장</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>변경 사항 저장</source>
        <translation>Save changes</translation>
    </message>
    <message>
        <source>저장하지 않은 변경 사항이 있습니다. 저장할까요?</source>
        <translation>There are unsaved changes. Save them?</translation>
    </message>
    <message>
        <source>저장</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>저장 안 함</source>
        <translation>Don&apos;t save</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>joyra::HistoryModel</name>
    <message>
        <source>장치 화면</source>
        <translation>Device page</translation>
    </message>
    <message>
        <source>일괄 설정</source>
        <translation>Bulk settings</translation>
    </message>
    <message>
        <source>메모</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source>별명 %1 → %2</source>
        <translation>Nickname %1 → %2</translation>
    </message>
    <message>
        <source>메모 %1 → %2</source>
        <translation>Memo %1 → %2</translation>
    </message>
    <message>
        <source>적용됨</source>
        <translation>Applied</translation>
    </message>
    <message>
        <source>서버에 저장됨</source>
        <translation>Stored on the server</translation>
    </message>
    <message>
        <source>서버에 반영되지 않음</source>
        <translation>Not stored on the server</translation>
    </message>
    <message>
        <source>실패: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>보내지 못함: %1</source>
        <translation>Not sent: %1</translation>
    </message>
    <message>
        <source>시간</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>장치</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>구분</source>
        <translation>Made on</translation>
    </message>
    <message>
        <source>변경 내용</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>결과</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>위쪽</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>오른쪽</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>아래쪽</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>왼쪽</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>볼륨 %1% → %2%</source>
        <translation>Volume %1% → %2%</translation>
    </message>
    <message>
        <source>화면 회전 %1 → %2</source>
        <translation>Screen rotation %1 → %2</translation>
    </message>
</context>
<context>
    <name>joyra::HistoryPage</name>
    <message>
        <source>변경 기록</source>
        <translation>Change history</translation>
    </message>
    <message>
        <source>장치</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>내보내기…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>보이는 기록을 CSV 파일로 내보냅니다 (Ctrl+E)</source>
        <translation>Exports the entries shown to a CSV file (Ctrl+E)</translation>
    </message>
    <message>
        <source>일괄 설정</source>
        <translation>Bulk settings</translation>
    </message>
    <message>
        <source>서버에 반영되지 않음</source>
        <translation>Not stored on the server</translation>
    </message>
    <message>
        <source>아직 기록이 없습니다.</source>
        <translation>No changes recorded yet.</translation>
    </message>
    <message>
        <source>모든 장치</source>
        <translation>All devices</translation>
    </message>
    <message numerus="yes">
        <source>%n건</source>
        <translation>
            <numerusform>%n entry</numerusform>
            <numerusform>%n entries</numerusform>
        </translation>
    </message>
    <message>
        <source>변경 기록을 사용할 수 없습니다.</source>
        <translation>The change history is not available.</translation>
    </message>
    <message>
        <source>이번 실행의 변경은 프로그램을 닫을 때까지만 보관됩니다.</source>
        <translation>This run&apos;s changes are kept only until the program closes.</translation>
    </message>
    <message>
        <source>파일을 만들 수 없습니다</source>
        <translation>The file cannot be created</translation>
    </message>
    <message>
        <source>구역</source>
        <translation>Zone</translation>
    </message>
    <message>
        <source>파일에 쓸 수 없습니다</source>
        <translation>The file cannot be written</translation>
    </message>
    <message>
        <source>변경 기록 내보내기</source>
        <translation>Export the change history</translation>
    </message>
    <message>
        <source>CSV 파일 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>변경기록</source>
        <translation>change-history</translation>
    </message>
    <message>
        <source>변경 기록을 내보냈습니다</source>
        <translation>The change history was exported</translation>
    </message>
    <message>
        <source>내보내지 못했습니다: </source>
        <translation>Could not export: </translation>
    </message>
</context>
<context>
    <name>joyra::HomeScreen</name>
    <message>
        <source>조이라 매니저</source>
        <translation>Joyra Manager</translation>
    </message>
    <message>
        <source>새로고침</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>UUID: </source>
        <translation>UUID: </translation>
    </message>
    <message>
        <source>제품군</source>
        <translation>Product family</translation>
    </message>
    <message>
        <source>상세</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>다시 시도</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>이름, MAC, 메모 검색</source>
        <translation>Search name, MAC, memo</translation>
    </message>
    <message>
        <source>오프라인 기기만</source>
        <translation>Offline devices only</translation>
    </message>
    <message>
        <source>검색 결과가 없습니다.</source>
        <translation>No results.</translation>
    </message>
    <message>
        <source>검색 조건 지우기</source>
        <translation>Clear search</translation>
    </message>
    <message>
        <source>불러오는 중</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>등록된 장치가 없습니다.</source>
        <translation>No registered devices.</translation>
    </message>
    <message numerus="yes">
        <source>전체 %n대 · 온라인 %1대</source>
        <translation>
            <numerusform>%n device · %1 online</numerusform>
            <numerusform>%n devices · %1 online</numerusform>
        </translation>
    </message>
    <message>
        <source>%1대 표시</source>
        <translation>%1 shown</translation>
    </message>
    <message>
        <source>마지막 불러오기: %1</source>
        <translation>Last loaded: %1</translation>
    </message>
    <message>
        <source>아직 불러온 목록이 없습니다</source>
        <translation>No list loaded yet</translation>
    </message>
    <message>
        <source>설정이 서버에 저장되었습니다.</source>
        <translation>Settings saved on the server.</translation>
    </message>
    <message>
        <source>설정이 서버에 반영되지 않았습니다</source>
        <translation>The settings did not reach the server</translation>
    </message>
    <message>
        <source>일괄 설정</source>
        <translation>Bulk settings</translation>
    </message>
    <message>
        <source>선택한 장치를 한꺼번에 설정합니다 (Ctrl+Shift+S)</source>
        <translation>Set the selected devices at once (Ctrl+Shift+S)</translation>
    </message>
    <message>
        <source>선택 해제</source>
        <translation>Clear selection</translation>
    </message>
    <message>
        <source>선택을 모두 해제합니다 (Esc)</source>
        <translation>Clear the whole selection (Esc)</translation>
    </message>
    <message numerus="yes">
        <source>%n대 선택됨</source>
        <translation>
            <numerusform>%n device selected</numerusform>
            <numerusform>%n devices selected</numerusform>
        </translation>
    </message>
    <message>
        <source>일괄 설정이 진행 중입니다. 끝난 뒤에 다시 여세요.</source>
        <translation>A bulk change is running. Open it again when it has finished.</translation>
    </message>
    <message>
        <source>설정이 서버에 저장되었습니다. 별명은 서버가 다르게 표시해 확인하지 못했습니다.</source>
        <translation>The server stored the settings. The nickname could not be checked: the server shows it differently.</translation>
    </message>
    <message>
        <source>별명은 서버가 다르게 표시해 저장되었는지 확인하지 못했습니다.</source>
        <translation>Whether the server stored the nickname could not be checked: the server shows it differently.</translation>
    </message>
    <message>
        <source>중지</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>불러오기 중지</source>
        <translation>Stop loading</translation>
    </message>
    <message>
        <source>목록 불러오기를 중지합니다</source>
        <translation>Stops loading the list</translation>
    </message>
    <message>
        <source>%1초째 기다리는 중</source>
        <translation>Waiting for %1 s</translation>
    </message>
    <message>
        <source>목록 불러오기를 중지했습니다</source>
        <translation>Loading the list was stopped</translation>
    </message>
    <message>
        <source>검색어 지우기</source>
        <translation>Clear the search</translation>
    </message>
    <message>
        <source>검색</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>내보낼 장치가 없습니다</source>
        <translation>There are no devices to export</translation>
    </message>
    <message>
        <source>목록 내보내기</source>
        <translation>Export the list</translation>
    </message>
    <message>
        <source>CSV 파일 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>장치목록</source>
        <translation>devices</translation>
    </message>
    <message>
        <source>파일을 저장하지 못했습니다: %1</source>
        <translation>The file could not be saved: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n대를 내보냈습니다</source>
        <translation>
            <numerusform>%n device exported</numerusform>
            <numerusform>%n devices exported</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>joyra::ListViewControls</name>
    <message>
        <source>카드로 보기</source>
        <translation>Show as cards</translation>
    </message>
    <message>
        <source>표로 보기</source>
        <translation>Show as a table</translation>
    </message>
    <message>
        <source>내보내기…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>내보내기</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>내보내기… (Ctrl+E)</source>
        <translation>Export… (Ctrl+E)</translation>
    </message>
    <message>
        <source>보이는 목록을 CSV 파일로 내보냅니다. 선택한 장치가 있으면 그 장치만 내보냅니다.</source>
        <translation>Exports the devices shown as a CSV file; when devices are selected, only those.</translation>
    </message>
</context>
<context>
    <name>joyra::LoginSection</name>
    <message>
        <source>사용자 이름</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>비워 두면 로그인 없이 연결합니다.</source>
        <translation>Leave empty to connect without signing in.</translation>
    </message>
    <message>
        <source>비밀번호</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>joyra::MainWindow</name>
    <message>
        <source>서버 이름 확인이 꺼져 있습니다: 연결한 서버가 진짜인지 확인하지 않습니다.</source>
        <translation>Server name verification is off: the server is not checked to be the real one.</translation>
    </message>
    <message>
        <source>연결 설정</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>조이라 매니저</source>
        <translation>Joyra Manager</translation>
    </message>
    <message>
        <source>저장을 마치는 중…</source>
        <translation>Finishing the save…</translation>
    </message>
</context>
<context>
    <name>joyra::ManualDialog</name>
    <message>
        <source>
웹 브라우저를 띄워 매뉴얼로 이동합니다.</source>
        <translation>
Opens the manual in your web browser.</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>이동</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>joyra::NicknameDialog</name>
    <message>
        <source>별명 설정</source>
        <translation>Set nickname</translation>
    </message>
    <message>
        <source>ex) 1번세트, 오른쪽</source>
        <translation>e.g. Set 1, Right</translation>
    </message>
    <message>
        <source>비워두면 기기종류로 표시됩니다.</source>
        <translation>Leave empty to show the device type.</translation>
    </message>
    <message>
        <source>별명은 10자 이내로 입력해주세요.</source>
        <translation>Keep the nickname to 10 characters or fewer.</translation>
    </message>
    <message>
        <source>지우기</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>적용</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>%1자 중 %2자 사용</source>
        <translation>%2 of %1 characters used</translation>
    </message>
</context>
<context>
    <name>joyra::OfflineAwareness</name>
    <message>
        <source>변경 기록</source>
        <translation>Change history</translation>
    </message>
    <message>
        <source>자동 새로고침</source>
        <translation>Automatic refresh</translation>
    </message>
    <message>
        <source>분</source>
        <translation> min</translation>
    </message>
    <message>
        <source>새로고침 간격(분)</source>
        <translation>Refresh interval (minutes)</translation>
    </message>
    <message>
        <source>새로고침 간격</source>
        <translation>Refresh interval</translation>
    </message>
    <message>
        <source>오프라인 알림 유예(분)</source>
        <translation>Offline alert grace period (minutes)</translation>
    </message>
    <message>
        <source>오프라인 알림 유예</source>
        <translation>Offline alert grace period</translation>
    </message>
    <message numerus="yes">
        <source>장치 %n대가 오프라인입니다</source>
        <translation>
            <numerusform>%n device is offline</numerusform>
            <numerusform>%n devices are offline</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: %2분 넘게 연결되지 않았습니다</source>
        <translation>%1: not connected for more than %2 minutes</translation>
    </message>
    <message numerus="yes">
        <source>장치 %n대가 다시 연결되었습니다</source>
        <translation>
            <numerusform>%n device is connected again</numerusform>
            <numerusform>%n devices are connected again</numerusform>
        </translation>
    </message>
    <message>
        <source>점검 중 (알림·일괄 설정에서 제외)</source>
        <translation>Under maintenance (no alerts, left out of bulk settings)</translation>
    </message>
    <message>
        <source>이 장치의 변경 기록</source>
        <translation>This device&apos;s change history</translation>
    </message>
    <message>
        <source>자동 새로고침 켜짐 (%1분마다)</source>
        <translation>Automatic refresh on (every %1 min)</translation>
    </message>
    <message>
        <source>자동 새로고침 꺼짐</source>
        <translation>Automatic refresh off</translation>
    </message>
    <message>
        <source>바뀐 상태 모두 확인 (%1)</source>
        <translation>Mark all changes seen (%1)</translation>
    </message>
    <message>
        <source>자동 새로고침 설정</source>
        <translation>Automatic refresh options</translation>
    </message>
    <message>
        <source>자동 새로고침과 오프라인 알림 켜기</source>
        <translation>Refresh automatically and alert on offline devices</translation>
    </message>
    <message>
        <source>목록 위에 다른 화면이 열려 있거나 창이 최소화되어 있을 때, 저장 중일 때는 새로고침하지 않습니다. 점검 중인 기기는 알리지 않습니다.</source>
        <translation>No refresh runs while another screen is open over the list, the window is minimised or a save is under way. Devices under maintenance raise no alerts.</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>joyra::PageHeader</name>
    <message>
        <source>뒤로</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>joyra::PlainPasswordQuestion</name>
    <message>
        <source>TLS를 사용하지 않는 연결입니다. 암호화되지 않은 연결에서는 비밀번호가 그대로 전송되어 같은 네트워크의 누구나 읽을 수 있습니다. 그래도 비밀번호를 보낼까요?</source>
        <translation>This connection does not use TLS. Without encryption the password is sent as it is, and anyone on the same network can read it. Send the password anyway?</translation>
    </message>
    <message>
        <source>보내지 않음</source>
        <translation>Don&apos;t send</translation>
    </message>
    <message>
        <source>비밀번호 보내기</source>
        <translation>Send password</translation>
    </message>
</context>
<context>
    <name>joyra::ProtocolControl</name>
    <message>
        <source>MQTT 버전</source>
        <translation>MQTT version</translation>
    </message>
    <message>
        <source>MQTT 3.1을 받지 않는 서버에는 MQTT 3.1.1을 고릅니다.</source>
        <translation>Choose MQTT 3.1.1 for a server that does not accept MQTT 3.1.</translation>
    </message>
</context>
<context>
    <name>joyra::RotationSection</name>
    <message>
        <source>화면 회전</source>
        <translation>Screen rotation</translation>
    </message>
    <message>
        <source>변경</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>화면 회전 변경</source>
        <translation>Change screen rotation</translation>
    </message>
    <message>
        <source>위쪽</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>오른쪽</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>아래쪽</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>왼쪽</source>
        <translation>Left</translation>
    </message>
</context>
<context>
    <name>joyra::SerialInputScreen</name>
    <message>
        <source>시리얼 번호 입력</source>
        <translation>Enter serial number</translation>
    </message>
    <message>
        <source>UUID: </source>
        <translation>UUID: </translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>저장하고 계속하기</source>
        <translation>Save and continue</translation>
    </message>
    <message>
        <source>시리얼 번호를 입력해주세요</source>
        <translation>Enter the serial number</translation>
    </message>
    <message>
        <source>시리얼 인증에 실패했습니다</source>
        <translation>Serial number check failed</translation>
    </message>
</context>
<context>
    <name>joyra::ServerSection</name>
    <message>
        <source>서버</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>예: broker.example.com</source>
        <translation>e.g. broker.example.com</translation>
    </message>
    <message>
        <source>포트</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>TLS 사용</source>
        <translation>Use TLS</translation>
    </message>
</context>
<context>
    <name>joyra::StoreErrorScreen</name>
    <message>
        <source>설정 오류</source>
        <translation>Settings error</translation>
    </message>
    <message>
        <source>설정 파일을 사용할 수 없습니다</source>
        <translation>The settings file cannot be used</translation>
    </message>
    <message>
        <source>시스템 설정 저장소</source>
        <translation>System settings store</translation>
    </message>
    <message>
        <source>파일은 변경되지 않았습니다. 파일을 고친 뒤 프로그램을 다시 시작하세요.</source>
        <translation>The file was not changed. Fix the file, then start the program again.</translation>
    </message>
</context>
<context>
    <name>joyra::TlsSection</name>
    <message>
        <source>CA 인증서</source>
        <translation>CA certificate</translation>
    </message>
    <message>
        <source>CA 인증서 선택</source>
        <translation>Choose a CA certificate</translation>
    </message>
    <message>
        <source>시스템 인증서 저장소</source>
        <translation>System certificate store</translation>
    </message>
    <message>
        <source>비워 두면 시스템에 설치된 인증 기관을 믿습니다.</source>
        <translation>Leave empty to trust the certificate authorities installed on this system.</translation>
    </message>
    <message>
        <source>클라이언트 인증서</source>
        <translation>Client certificate</translation>
    </message>
    <message>
        <source>클라이언트 인증서 선택</source>
        <translation>Choose a client certificate</translation>
    </message>
    <message>
        <source>클라이언트 키</source>
        <translation>Client key</translation>
    </message>
    <message>
        <source>클라이언트 키 선택</source>
        <translation>Choose a client key</translation>
    </message>
    <message>
        <source>서버가 클라이언트 인증서를 요구할 때만: 인증서와 키를 함께 지정합니다.</source>
        <translation>Only when the server asks for a client certificate: give the certificate and the key together.</translation>
    </message>
    <message>
        <source>서버 이름 확인</source>
        <translation>Verify server name</translation>
    </message>
    <message>
        <source>서버 이름을 확인하지 않으면 믿을 수 있는 인증서를 가진 다른 서버가 이 서버인 척할 수 있습니다. 시험할 때만 끄세요.</source>
        <translation>Without this check, another server with a trusted certificate can pretend to be this one. Turn it off only for testing.</translation>
    </message>
    <message>
        <source>찾아보기</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>%1 찾아보기</source>
        <translation>Browse for %1</translation>
    </message>
    <message>
        <source>PEM 파일 (*.pem *.crt *.cer *.key)</source>
        <translation>PEM files (*.pem *.crt *.cer *.key)</translation>
    </message>
    <message>
        <source>모든 파일 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>joyra::UpdatePrompt</name>
    <message>
        <source>업데이트 안내</source>
        <translation>Update available</translation>
    </message>
    <message>
        <source>나중에</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>업데이트</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>최신 :  </source>
        <translation>Latest:  </translation>
    </message>
    <message>
        <source>현재 :  </source>
        <translation>Current:  </translation>
    </message>
    <message>
        <source>최신 버전으로 업데이트 해주세요.</source>
        <translation>Please update to the latest version.</translation>
    </message>
</context>
<context>
    <name>joyra::VolumeSection</name>
    <message>
        <source>볼륨</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>변경</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>볼륨 변경</source>
        <translation>Change volume</translation>
    </message>
</context>
</TS>
