<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CStowlineApp</name>
    <message>
        <source>Cannot create the application folder (check HOME and XDG_CONFIG_HOME).</source>
        <translation>Der Programmordner kann nicht angelegt werden (HOME und XDG_CONFIG_HOME prüfen).</translation>
    </message>
</context>
<context>
    <name>ConnectionFailure</name>
    <message>
        <source>%1 (error code %2)</source>
        <translation>%1 (Fehlercode %2)</translation>
    </message>
    <message>
        <source>Error code %1</source>
        <translation>Fehlercode %1</translation>
    </message>
</context>
<context>
    <name>FtpFolderProbe</name>
    <message>
        <source>The user name or the password holds a control character</source>
        <translation>Benutzername oder Passwort enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>Unusable folder name on the FTP server</source>
        <translation>Unbrauchbarer Ordnername auf dem FTP-Server</translation>
    </message>
    <message>
        <source>The folder %1 was not found on the server</source>
        <translation>Der Ordner %1 wurde auf dem Server nicht gefunden</translation>
    </message>
    <message>
        <source>The folder %1 cannot be listed</source>
        <translation>Der Ordner %1 kann nicht aufgelistet werden</translation>
    </message>
</context>
<context>
    <name>InternetError</name>
    <message>
        <source>The server did not answer in time</source>
        <translation>Der Server hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>An internal error occurred</source>
        <translation>Ein interner Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>The server name could not be resolved</source>
        <translation>Der Servername konnte nicht aufgelöst werden</translation>
    </message>
    <message>
        <source>Wrong user name or password</source>
        <translation>Falscher Benutzername oder falsches Passwort</translation>
    </message>
    <message>
        <source>The connection to the server could not be made</source>
        <translation>Die Verbindung zum Server konnte nicht hergestellt werden</translation>
    </message>
    <message>
        <source>The connection to the server was broken</source>
        <translation>Die Verbindung zum Server wurde unterbrochen</translation>
    </message>
    <message>
        <source>The connection was reset by the server</source>
        <translation>Die Verbindung wurde vom Server zurückgesetzt</translation>
    </message>
    <message>
        <source>The server's answer could not be understood</source>
        <translation>Die Antwort des Servers war unverständlich</translation>
    </message>
    <message>
        <source>The secure connection could not be set up</source>
        <translation>Die sichere Verbindung konnte nicht aufgebaut werden</translation>
    </message>
    <message>
        <source>The cloud service is busy; try again later</source>
        <translation>Der Cloud-Dienst ist ausgelastet; später erneut versuchen</translation>
    </message>
    <message>
        <source>The cloud account is over its quota</source>
        <translation>Das Cloud-Konto hat sein Kontingent überschritten</translation>
    </message>
    <message>
        <source>The cloud service refused the request</source>
        <translation>Der Cloud-Dienst hat die Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>The cloud service's answer could not be used</source>
        <translation>Die Antwort des Cloud-Dienstes war unbrauchbar</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>WizardStepText</name>
    <message>
        <source>Please select a backup configuration to be modified and press the 'Next' button.</source>
        <translation>Bitte wählen Sie die zu ändernde Sicherungskonfiguration und klicken Sie auf „Weiter“.</translation>
    </message>
    <message>
        <source>Please select a backup configuration to be deleted and press the 'Next' button.</source>
        <translation>Bitte wählen Sie die zu löschende Sicherungskonfiguration und klicken Sie auf „Weiter“.</translation>
    </message>
    <message>
        <source>You can see status of all scheduled backups on this page. Please see help for all possible status messages. Please select a backup configuration and press the 'Next' button to see backup &amp; restore logs.</source>
        <translation>Hier sehen Sie den Zustand aller geplanten Sicherungen. Die möglichen Meldungen erklärt die Hilfe. Wählen Sie eine Sicherungskonfiguration und klicken Sie auf „Weiter“, um die Protokolle von Sicherung &amp; Wiederherstellung zu sehen.</translation>
    </message>
    <message>
        <source>Please select a backup configuration to be restored and press the 'Next' button to proceed. If your configuration has been lost then please select the last option on the list.</source>
        <translation>Bitte wählen Sie die wiederherzustellende Sicherungskonfiguration und klicken Sie auf „Weiter“. Ist Ihre Konfiguration verloren gegangen, wählen Sie den letzten Eintrag der Liste.</translation>
    </message>
    <message>
        <source>Please select a backup configuration to be executed and press the 'Next' button to proceed.</source>
        <translation>Bitte wählen Sie die auszuführende Sicherungskonfiguration und klicken Sie auf „Weiter“.</translation>
    </message>
    <message>
        <source>Please select at least one directory you would like to backup. Check box on white background will backup selected directory and all subfolders. Check box on gray background will backup only selected directory and zero or more subfolders (but not all).</source>
        <translation>Bitte wählen Sie mindestens einen Ordner, den Sie sichern möchten. Ein Haken auf weißem Grund sichert den Ordner mit allen Unterordnern, ein Haken auf grauem Grund nur den Ordner und einige (nicht alle) Unterordner.</translation>
    </message>
    <message>
        <source>Please choose where the backups are stored: a folder, an FTP server or your MEGA cloud account. For the MEGA cloud enter the account's e-mail address and password; for an FTP server its user name and password.</source>
        <translation>Wählen Sie den Ablageort der Sicherungen: einen Ordner, einen FTP-Server oder Ihr MEGA-Cloud-Konto. Für die Cloud E-Mail-Adresse und Passwort eingeben, für FTP Benutzername und Passwort.</translation>
    </message>
    <message>
        <source>Please enter the name of the configuration. This name will be shown in the Status of backups window.</source>
        <translation>Bitte geben Sie den Namen der Konfiguration ein. Er erscheint in der Übersicht der Sicherungen.</translation>
    </message>
    <message>
        <source>Please wait while the application restores saved backup archive.</source>
        <translation>Bitte warten Sie, während das Programm das Sicherungsarchiv wiederherstellt.</translation>
    </message>
    <message>
        <source>If you want to execute the saved backup configuration now, please select the 'Yes' radio button and then press the 'Next' button.</source>
        <translation>Wenn Sie die gespeicherte Sicherungskonfiguration jetzt ausführen möchten, wählen Sie „Ja“ und klicken Sie auf „Weiter“.</translation>
    </message>
    <message>
        <source>Detailed log information from the last backup operation is displayed below.</source>
        <translation>Unten steht das ausführliche Protokoll der letzten Sicherung.</translation>
    </message>
    <message>
        <source>Please choose archive from which backup will be restored. If your backups were incremental, all archives created prior to the selected file will also be restored.</source>
        <translation>Bitte wählen Sie das Archiv, aus dem wiederhergestellt wird. Waren Ihre Sicherungen inkrementell, werden auch alle vorher erstellten Archive wiederhergestellt.</translation>
    </message>
    <message>
        <source>Please choose date from which backup will be restored.</source>
        <translation>Bitte wählen Sie das Datum, dessen Sicherung wiederhergestellt wird.</translation>
    </message>
    <message>
        <source>Please choose the folder where backup will be restored. Please note - if you selected /home/john/Documents folder for backup then now select /home/john folder.</source>
        <translation>Bitte wählen Sie den Ordner, in den wiederhergestellt wird. Hinweis: Haben Sie den Ordner /home/john/Documents gesichert, wählen Sie jetzt /home/john.</translation>
    </message>
    <message>
        <source>Detailed log information from the last restore operation is displayed below.</source>
        <translation>Unten steht das ausführliche Protokoll der letzten Wiederherstellung.</translation>
    </message>
    <message>
        <source>Please enter directory where backup archives are stored.</source>
        <translation>Bitte geben Sie den Ordner an, in dem die Sicherungsarchive liegen.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Stowline backs up folders into ZIP archives.</source>
        <translation>Stowline sichert Ordner in ZIP-Archiven.</translation>
    </message>
    <message>
        <source>Start in the classic window and keep that mode.</source>
        <translation>Im klassischen Fenster starten und diese Ansicht beibehalten.</translation>
    </message>
    <message>
        <source>Start in wizard mode and keep that mode.</source>
        <translation>Im Assistenten starten und diese Ansicht beibehalten.</translation>
    </message>
</context>
<context>
    <name>stowline::CBackupView</name>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Nicht verfügbar</translation>
    </message>
    <message>
        <source>Incremental</source>
        <translation>Inkrementell</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Save current configuration</source>
        <translation>Aktuelle Konfiguration speichern</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Saved configurations</source>
        <translation>Gespeicherte Konfigurationen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Last run date</source>
        <translation>Letzter Lauf</translation>
    </message>
    <message>
        <source>Last run result</source>
        <translation>Ergebnis des letzten Laufs</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Neu starten</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Backup log</source>
        <translation>Sicherungsprotokoll</translation>
    </message>
    <message>
        <source>- Restore directly from backup archive -</source>
        <translation>- Direkt aus einem Sicherungsarchiv wiederherstellen -</translation>
    </message>
    <message>
        <source>Please enter backup name.</source>
        <translation>Bitte geben Sie einen Namen für die Sicherung ein.</translation>
    </message>
    <message>
        <source>This name is already used, please enter another one.</source>
        <translation>Dieser Name ist bereits vergeben, bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>Please select a backup configuration.</source>
        <translation>Bitte wählen Sie eine Sicherungskonfiguration.</translation>
    </message>
    <message>
        <source>Document has been modified. Save changes?</source>
        <translation>Die Konfiguration wurde geändert. Änderungen speichern?</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
</context>
<context>
    <name>stowline::CConnectingDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stowline</source>
        <translation>Stowline</translation>
    </message>
    <message>
        <source>Waiting for an answer</source>
        <translation>Warten auf eine Antwort</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbindung mit %1 wird hergestellt …</translation>
    </message>
</context>
<context>
    <name>stowline::CFilterView</name>
    <message>
        <source>Name filter</source>
        <translation>Namensfilter</translation>
    </message>
    <message>
        <source>Include files:</source>
        <translation>Dateien einschließen:</translation>
    </message>
    <message>
        <source>Exclude files:</source>
        <translation>Dateien ausschließen:</translation>
    </message>
    <message>
        <source>Use regular expressions</source>
        <translation>Reguläre Ausdrücke verwenden</translation>
    </message>
    <message>
        <source>Date filter</source>
        <translation>Datumsfilter</translation>
    </message>
    <message>
        <source>Creation</source>
        <translation>Erstellung</translation>
    </message>
    <message>
        <source>Last write</source>
        <translation>Letzte Änderung</translation>
    </message>
    <message>
        <source>Last access</source>
        <translation>Letzter Zugriff</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nach</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Older than</source>
        <translation>Älter als</translation>
    </message>
    <message>
        <source>Newer than</source>
        <translation>Neuer als</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>weeks</source>
        <translation>Wochen</translation>
    </message>
    <message>
        <source>months</source>
        <translation>Monate</translation>
    </message>
    <message>
        <source>quarters</source>
        <translation>Quartale</translation>
    </message>
    <message>
        <source>years</source>
        <translation>Jahre</translation>
    </message>
    <message>
        <source>Age unit</source>
        <translation>Einheit des Alters</translation>
    </message>
    <message>
        <source>Size filter</source>
        <translation>Größenfilter</translation>
    </message>
    <message>
        <source>More than</source>
        <translation>Mehr als</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Weniger als</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Kilobytes</source>
        <translation>Kilobytes</translation>
    </message>
    <message>
        <source>Megabytes</source>
        <translation>Megabytes</translation>
    </message>
    <message>
        <source>Gigabytes</source>
        <translation>Gigabytes</translation>
    </message>
    <message>
        <source>Size unit</source>
        <translation>Größeneinheit</translation>
    </message>
    <message>
        <source>Attributes filter</source>
        <translation>Attributfilter</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Versteckt</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Schreibgeschützt</translation>
    </message>
    <message>
        <source>Compressed</source>
        <translation>Komprimiert</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
</context>
<context>
    <name>stowline::CMainFrame</name>
    <message>
        <source>&amp;New backup</source>
        <translation>&amp;Neue Sicherung</translation>
    </message>
    <message>
        <source>Create a new backup configuration
New</source>
        <translation>Eine neue Sicherungskonfiguration anlegen
Neu</translation>
    </message>
    <message>
        <source>&amp;Open backup</source>
        <translation>Sicherung ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open a saved backup configuration
Open</source>
        <translation>Eine gespeicherte Sicherungskonfiguration öffnen
Öffnen</translation>
    </message>
    <message>
        <source>&amp;Save backup</source>
        <translation>Sicherung &amp;speichern</translation>
    </message>
    <message>
        <source>Save the backup configuration
Save</source>
        <translation>Die Sicherungskonfiguration speichern
Speichern</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Quit the application
Exit</source>
        <translation>Das Programm beenden
Beenden</translation>
    </message>
    <message>
        <source>&amp;Run backup now</source>
        <translation>Sicherung &amp;jetzt ausführen</translation>
    </message>
    <message>
        <source>Run backup now
Run</source>
        <translation>Sicherung jetzt ausführen
Ausführen</translation>
    </message>
    <message>
        <source>&amp;Cancel running backup</source>
        <translation>Laufende Sicherung &amp;abbrechen</translation>
    </message>
    <message>
        <source>Break the current backup operation
Stop</source>
        <translation>Die laufende Sicherung abbrechen
Anhalten</translation>
    </message>
    <message>
        <source>Restore saved backup</source>
        <translation>Gespeicherte Sicherung wiederherstellen</translation>
    </message>
    <message>
        <source>Restore saved backup
Restore</source>
        <translation>Gespeicherte Sicherung wiederherstellen
Wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Switch to Wizard mode</source>
        <translation>Zum &amp;Assistenten wechseln</translation>
    </message>
    <message>
        <source>Switch to Wizard mode
Wizard mode</source>
        <translation>Zum Assistenten wechseln
Assistent</translation>
    </message>
    <message>
        <source>&amp;Help contents</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Open the user guide
Help</source>
        <translation>Das Benutzerhandbuch öffnen
Hilfe</translation>
    </message>
    <message>
        <source>&amp;Visit homepage</source>
        <translation>&amp;Webseite besuchen</translation>
    </message>
    <message>
        <source>Visit our homepage
Homepage</source>
        <translation>Unsere Webseite besuchen
Webseite</translation>
    </message>
    <message>
        <source>&amp;Contact support</source>
        <translation>&amp;Kundendienst kontaktieren</translation>
    </message>
    <message>
        <source>Write to the support
Support</source>
        <translation>An den Kundendienst schreiben
Kundendienst</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber …</translation>
    </message>
    <message>
        <source>Display program information and version
About</source>
        <translation>Programminformationen und Version anzeigen
Über</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorige Seite</translation>
    </message>
    <message>
        <source>Next pane</source>
        <translation>Nächster Bereich</translation>
    </message>
    <message>
        <source>Previous pane</source>
        <translation>Voriger Bereich</translation>
    </message>
    <message>
        <source>Reset selection</source>
        <translation>Auswahl zurücksetzen</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>A&amp;ktionen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Document has been modified. Save changes?</source>
        <translation>Die Konfiguration wurde geändert. Änderungen speichern?</translation>
    </message>
    <message>
        <source>Unable to send the mail: no mail program is set up.</source>
        <translation>Die E-Mail kann nicht gesendet werden: Es ist kein E-Mail-Programm eingerichtet.</translation>
    </message>
    <message>
        <source>%1
Version 1.6 (%2)</source>
        <translation>%1
Version 1.6 (%2)</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Executing backup...</source>
        <translation>Sicherung läuft …</translation>
    </message>
    <message>
        <source>Reading archive contents...</source>
        <translation>Archivinhalt wird gelesen …</translation>
    </message>
    <message>
        <source>Checking existing files...</source>
        <translation>Vorhandene Dateien werden geprüft …</translation>
    </message>
    <message>
        <source>Looking for backup archives…</source>
        <translation>Sicherungsarchive werden gesucht …</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source> completed successfully with the following status:
</source>
        <translation> erfolgreich abgeschlossen, Status:
</translation>
    </message>
    <message>
        <source> has failed with the following status:
</source>
        <translation> fehlgeschlagen, Status:
</translation>
    </message>
    <message>
        <source>Unable to restart the service. Probably it is not running.</source>
        <translation>Der Dienst kann nicht neu gestartet werden. Vermutlich läuft er nicht.</translation>
    </message>
</context>
<context>
    <name>stowline::COutputView</name>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Connection failed. Additional information:
</source>
        <translation>Verbindung fehlgeschlagen. Weitere Angaben:
</translation>
    </message>
    <message>
        <source>Backup type</source>
        <translation>Art der Sicherung</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Incremental</source>
        <translation>Inkrementell</translation>
    </message>
    <message>
        <source>Compressed archive</source>
        <translation>Komprimiertes Archiv</translation>
    </message>
    <message>
        <source>Create new directory</source>
        <translation>Neuen Ordner anlegen</translation>
    </message>
    <message>
        <source>Backup file</source>
        <translation>Sicherungsdatei</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>FTP server</source>
        <translation>FTP-Server</translation>
    </message>
    <message>
        <source>MEGA cloud</source>
        <translation>MEGA-Cloud</translation>
    </message>
    <message>
        <source>Target type:</source>
        <translation>Zielart:</translation>
    </message>
    <message>
        <source>Target directory:</source>
        <translation>Zielordner:</translation>
    </message>
    <message>
        <source>Browse for the target directory</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Kompression:</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximal</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>Hour:</source>
        <translation>Uhrzeit:</translation>
    </message>
    <message>
        <source>31 (last)</source>
        <translation>31 (letzter)</translation>
    </message>
    <message>
        <source>Target directory path cannot be empty.</source>
        <translation>Der Zielordner darf nicht leer sein.</translation>
    </message>
    <message>
        <source>Connection successfull.</source>
        <translation>Verbindung erfolgreich.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Please enter the user name.</source>
        <translation>Bitte geben Sie den Benutzernamen ein.</translation>
    </message>
    <message>
        <source>Please enter the password.</source>
        <translation>Bitte geben Sie das Passwort ein.</translation>
    </message>
    <message>
        <source>Target directory must be an absolute path:
%1</source>
        <translation>Der Zielordner muss ein absoluter Pfad sein:
%1</translation>
    </message>
    <message>
        <source>Target directory is not a folder:
%1</source>
        <translation>Das Ziel ist kein Ordner:
%1</translation>
    </message>
    <message>
        <source>Target directory cannot be opened:
%1</source>
        <translation>Der Zielordner kann nicht geöffnet werden:
%1</translation>
    </message>
    <message>
        <source>Target directory cannot be created:
%1</source>
        <translation>Der Zielordner kann nicht angelegt werden:
%1</translation>
    </message>
    <message>
        <source>Target directory is not writable:
%1</source>
        <translation>In den Zielordner kann nicht geschrieben werden:
%1</translation>
    </message>
    <message>
        <source>Invalid server name</source>
        <translation>Ungültiger Servername</translation>
    </message>
    <message>
        <source>Select folder:</source>
        <translation>Ordner auswählen:</translation>
    </message>
    <message>
        <source>Restore source</source>
        <translation>Quelle der Wiederherstellung</translation>
    </message>
    <message>
        <source>Restore from:</source>
        <translation>Wiederherstellen aus:</translation>
    </message>
    <message>
        <source>Source type:</source>
        <translation>Quellart:</translation>
    </message>
</context>
<context>
    <name>stowline::COverwriteDialog</name>
    <message>
        <source>File exists</source>
        <translation>Datei vorhanden</translation>
    </message>
    <message>
        <source>There is already a file with the same name in this location</source>
        <translation>An diesem Ort gibt es bereits eine Datei mit demselben Namen</translation>
    </message>
    <message>
        <source>Do you want to replace this file?</source>
        <translation>Möchten Sie diese Datei ersetzen?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Yes to all</source>
        <translation>Ja, alle</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>No to all</source>
        <translation>Nein, keine</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>stowline::CQdDirsTree</name>
    <message>
        <source>selected with subfolders</source>
        <translation>mit Unterordnern ausgewählt</translation>
    </message>
    <message>
        <source>selected, some subfolders</source>
        <translation>ausgewählt, einige Unterordner</translation>
    </message>
    <message>
        <source>subfolders selected</source>
        <translation>Unterordner ausgewählt</translation>
    </message>
    <message>
        <source>not selected</source>
        <translation>nicht ausgewählt</translation>
    </message>
</context>
<context>
    <name>stowline::CQdTreeView</name>
    <message>
        <source>Select &amp;with subdirectories</source>
        <translation>&amp;Mit Unterordnern auswählen</translation>
    </message>
    <message>
        <source>Folders to back up</source>
        <translation>Zu sichernde Ordner</translation>
    </message>
    <message>
        <source>Please select at least one directory.</source>
        <translation>Bitte wählen Sie mindestens einen Ordner.</translation>
    </message>
</context>
<context>
    <name>stowline::CQnwFTPBrowser</name>
    <message>
        <source>Select FTP folder</source>
        <translation>FTP-Ordner auswählen</translation>
    </message>
    <message>
        <source>FTP folders</source>
        <translation>FTP-Ordner</translation>
    </message>
    <message>
        <source>Invalid server name</source>
        <translation>Ungültiger Servername</translation>
    </message>
    <message>
        <source>Server cannot be empty</source>
        <translation>Der Server darf nicht leer sein</translation>
    </message>
    <message>
        <source>Connection failed. Additional information:
</source>
        <translation>Verbindung fehlgeschlagen. Weitere Angaben:
</translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Bitte wählen Sie einen Ordner</translation>
    </message>
</context>
<context>
    <name>stowline::CRestoreView</name>
    <message>
        <source>Target directory</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Restore to:</source>
        <translation>Wiederherstellen nach:</translation>
    </message>
    <message>
        <source>Browse for the target folder</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>Backup dates</source>
        <translation>Sicherungsdaten</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Restore log</source>
        <translation>Wiederherstellungsprotokoll</translation>
    </message>
    <message>
        <source>Archive name</source>
        <translation>Archivname</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Backup files</source>
        <translation>Sicherungsdateien</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Please select a file.</source>
        <translation>Bitte wählen Sie eine Datei.</translation>
    </message>
    <message>
        <source>Please select a date.</source>
        <translation>Bitte wählen Sie ein Datum.</translation>
    </message>
    <message>
        <source>Select folder:</source>
        <translation>Ordner auswählen:</translation>
    </message>
</context>
<context>
    <name>stowline::CRunView</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Run the restore operation now?</source>
        <translation>Wiederherstellung jetzt ausführen?</translation>
    </message>
    <message>
        <source>Run the backup operation now?</source>
        <translation>Sicherung jetzt ausführen?</translation>
    </message>
</context>
<context>
    <name>stowline::CStowlineDoc</name>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
</context>
<context>
    <name>stowline::CStowlineView</name>
    <message>
        <source>Backups of your folders, kept safe</source>
        <translation>Sicherungen Ihrer Ordner, gut verwahrt</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&lt;&lt; &amp;Back</source>
        <translation>&lt;&lt; &amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Next &gt;&gt;</source>
        <translation>&amp;Weiter &gt;&gt;</translation>
    </message>
    <message>
        <source>Backup options</source>
        <translation>Sicherungsoptionen</translation>
    </message>
    <message>
        <source>Filter options</source>
        <translation>Filteroptionen</translation>
    </message>
    <message>
        <source>Backup manager</source>
        <translation>Sicherungsverwaltung</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
</context>
<context>
    <name>stowline::CUpdateDialog</name>
    <message>
        <source>Update is available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>New version is available.</source>
        <translation>Eine neue Version ist verfügbar.</translation>
    </message>
    <message>
        <source>Your version:</source>
        <translation>Ihre Version:</translation>
    </message>
    <message>
        <source>The latest version:</source>
        <translation>Neueste Version:</translation>
    </message>
    <message>
        <source>List of changes since your version has been released:</source>
        <translation>Änderungen seit dem Erscheinen Ihrer Version:</translation>
    </message>
    <message>
        <source>Do you want to download and install the current version? Update is recommended.</source>
        <translation>Möchten Sie die aktuelle Version herunterladen und installieren? Die Aktualisierung wird empfohlen.</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
</context>
<context>
    <name>stowline::CWaitDialog</name>
    <message>
        <source>Please wait</source>
        <translation>Bitte warten</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source>Please wait while the application performs the restore operation...</source>
        <translation>Bitte warten Sie, während das Programm die Wiederherstellung ausführt …</translation>
    </message>
    <message>
        <source>Please wait while the application performs the backup operation...</source>
        <translation>Bitte warten Sie, während das Programm die Sicherung ausführt …</translation>
    </message>
    <message>
        <source>Status message</source>
        <translation>Statusmeldung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>stowline::CWizardView</name>
    <message>
        <source>Welcome to Stowline!</source>
        <translation>Willkommen bei Stowline!</translation>
    </message>
    <message>
        <source>Backup Tasks</source>
        <translation>Sicherungsaufgaben</translation>
    </message>
    <message>
        <source>Program Tasks</source>
        <translation>Programmaufgaben</translation>
    </message>
    <message>
        <source>Create new backup schedule</source>
        <translation>Neue Sicherung planen</translation>
    </message>
    <message>
        <source>Add a new backup configuration</source>
        <translation>Eine neue Sicherungskonfiguration anlegen</translation>
    </message>
    <message>
        <source>Modify backup schedule</source>
        <translation>Sicherung ändern</translation>
    </message>
    <message>
        <source>Modify an existing backup configuration</source>
        <translation>Eine vorhandene Sicherungskonfiguration ändern</translation>
    </message>
    <message>
        <source>Delete backup schedule</source>
        <translation>Sicherung löschen</translation>
    </message>
    <message>
        <source>Delete an existing backup configuration</source>
        <translation>Eine vorhandene Sicherungskonfiguration löschen</translation>
    </message>
    <message>
        <source>View status of backups</source>
        <translation>Status der Sicherungen anzeigen</translation>
    </message>
    <message>
        <source>View status of all saved backup configurations</source>
        <translation>Den Status aller gespeicherten Sicherungskonfigurationen anzeigen</translation>
    </message>
    <message>
        <source>Restore backup</source>
        <translation>Sicherung wiederherstellen</translation>
    </message>
    <message>
        <source>Restore a backup configuration from a given date</source>
        <translation>Eine Sicherung von einem bestimmten Datum wiederherstellen</translation>
    </message>
    <message>
        <source>Execute backup now</source>
        <translation>Sicherung jetzt ausführen</translation>
    </message>
    <message>
        <source>Execute a selected backup configuration</source>
        <translation>Eine ausgewählte Sicherungskonfiguration ausführen</translation>
    </message>
    <message>
        <source>Switch to classic view</source>
        <translation>Zur klassischen Ansicht wechseln</translation>
    </message>
    <message>
        <source>Classic view provides all-in-one access to program options and saved schedules</source>
        <translation>Die klassische Ansicht zeigt alle Programmoptionen und gespeicherten Sicherungen auf einen Blick</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Das Programm schließen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
</TS>
