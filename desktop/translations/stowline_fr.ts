<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CStowlineApp</name>
    <message>
        <source>Cannot create the application folder (check HOME and XDG_CONFIG_HOME).</source>
        <translation>Impossible de créer le dossier de l'application (vérifiez HOME et XDG_CONFIG_HOME).</translation>
    </message>
</context>
<context>
    <name>ConnectionFailure</name>
    <message>
        <source>%1 (error code %2)</source>
        <translation>%1 (code d'erreur %2)</translation>
    </message>
    <message>
        <source>Error code %1</source>
        <translation>Code d'erreur %1</translation>
    </message>
</context>
<context>
    <name>FtpFolderProbe</name>
    <message>
        <source>The user name or the password holds a control character</source>
        <translation>Le nom d'utilisateur ou le mot de passe contient un caractère de contrôle</translation>
    </message>
    <message>
        <source>Unusable folder name on the FTP server</source>
        <translation>Nom de dossier inutilisable sur le serveur FTP</translation>
    </message>
    <message>
        <source>The folder %1 was not found on the server</source>
        <translation>Le dossier %1 est introuvable sur le serveur</translation>
    </message>
    <message>
        <source>The folder %1 cannot be listed</source>
        <translation>Le contenu du dossier %1 ne peut pas être lu</translation>
    </message>
</context>
<context>
    <name>InternetError</name>
    <message>
        <source>The server did not answer in time</source>
        <translation>Le serveur n'a pas répondu à temps</translation>
    </message>
    <message>
        <source>An internal error occurred</source>
        <translation>Une erreur interne est survenue</translation>
    </message>
    <message>
        <source>The server name could not be resolved</source>
        <translation>Le nom du serveur n'a pas pu être résolu</translation>
    </message>
    <message>
        <source>Wrong user name or password</source>
        <translation>Nom d'utilisateur ou mot de passe incorrect</translation>
    </message>
    <message>
        <source>The connection to the server could not be made</source>
        <translation>La connexion au serveur n'a pas pu être établie</translation>
    </message>
    <message>
        <source>The connection to the server was broken</source>
        <translation>La connexion au serveur a été interrompue</translation>
    </message>
    <message>
        <source>The connection was reset by the server</source>
        <translation>La connexion a été réinitialisée par le serveur</translation>
    </message>
    <message>
        <source>The server's answer could not be understood</source>
        <translation>La réponse du serveur n'a pas pu être comprise</translation>
    </message>
    <message>
        <source>The secure connection could not be set up</source>
        <translation>La connexion sécurisée n'a pas pu être établie</translation>
    </message>
    <message>
        <source>The cloud service is busy; try again later</source>
        <translation>Le service cloud est occupé ; réessayez plus tard</translation>
    </message>
    <message>
        <source>The cloud account is over its quota</source>
        <translation>Le compte cloud a dépassé son quota</translation>
    </message>
    <message>
        <source>The cloud service refused the request</source>
        <translation>Le service cloud a refusé la demande</translation>
    </message>
    <message>
        <source>The cloud service's answer could not be used</source>
        <translation>La réponse du service cloud est inutilisable</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>WizardStepText</name>
    <message>
        <source>Please select a backup configuration to be modified and press the 'Next' button.</source>
        <translation>Veuillez choisir la configuration de sauvegarde à modifier et cliquer sur « Suivant ».</translation>
    </message>
    <message>
        <source>Please select a backup configuration to be deleted and press the 'Next' button.</source>
        <translation>Veuillez choisir la configuration de sauvegarde à supprimer et cliquer sur « Suivant ».</translation>
    </message>
    <message>
        <source>You can see status of all scheduled backups on this page. Please see help for all possible status messages. Please select a backup configuration and press the 'Next' button to see backup &amp; restore logs.</source>
        <translation>Cette page montre l'état de toutes les sauvegardes planifiées. L'aide explique tous les messages possibles. Choisissez une configuration de sauvegarde et cliquez sur « Suivant » pour voir les journaux de sauvegarde &amp; de restauration.</translation>
    </message>
    <message>
        <source>Please select a backup configuration to be restored and press the 'Next' button to proceed. If your configuration has been lost then please select the last option on the list.</source>
        <translation>Veuillez choisir la configuration de sauvegarde à restaurer et cliquer sur « Suivant ». Si votre configuration a été perdue, choisissez la dernière option de la liste.</translation>
    </message>
    <message>
        <source>Please select a backup configuration to be executed and press the 'Next' button to proceed.</source>
        <translation>Veuillez choisir la configuration de sauvegarde à exécuter et cliquer sur « Suivant ».</translation>
    </message>
    <message>
        <source>Please select at least one directory you would like to backup. Check box on white background will backup selected directory and all subfolders. Check box on gray background will backup only selected directory and zero or more subfolders (but not all).</source>
        <translation>Veuillez choisir au moins un dossier à sauvegarder. Une case cochée sur fond blanc sauvegarde le dossier et tous ses sous-dossiers ; sur fond gris, seulement le dossier et certains de ses sous-dossiers (pas tous).</translation>
    </message>
    <message>
        <source>Please choose where the backups are stored: a folder, an FTP server or your MEGA cloud account. For the MEGA cloud enter the account's e-mail address and password; for an FTP server its user name and password.</source>
        <translation>Choisissez où ranger les sauvegardes : un dossier, un serveur FTP ou votre compte cloud MEGA. Pour le cloud, saisissez l'e-mail et le mot de passe du compte ; pour FTP, le nom d'utilisateur et le mot de passe.</translation>
    </message>
    <message>
        <source>Please enter the name of the configuration. This name will be shown in the Status of backups window.</source>
        <translation>Veuillez saisir le nom de la configuration. Ce nom apparaîtra dans la fenêtre d'état des sauvegardes.</translation>
    </message>
    <message>
        <source>Please wait while the application restores saved backup archive.</source>
        <translation>Veuillez patienter pendant que l'application restaure l'archive de sauvegarde.</translation>
    </message>
    <message>
        <source>If you want to execute the saved backup configuration now, please select the 'Yes' radio button and then press the 'Next' button.</source>
        <translation>Pour exécuter maintenant la configuration de sauvegarde enregistrée, choisissez « Oui » puis cliquez sur « Suivant ».</translation>
    </message>
    <message>
        <source>Detailed log information from the last backup operation is displayed below.</source>
        <translation>Le journal détaillé de la dernière sauvegarde est affiché ci-dessous.</translation>
    </message>
    <message>
        <source>Please choose archive from which backup will be restored. If your backups were incremental, all archives created prior to the selected file will also be restored.</source>
        <translation>Veuillez choisir l'archive à partir de laquelle restaurer. Si vos sauvegardes étaient incrémentielles, toutes les archives créées avant le fichier choisi seront aussi restaurées.</translation>
    </message>
    <message>
        <source>Please choose date from which backup will be restored.</source>
        <translation>Veuillez choisir la date de la sauvegarde à restaurer.</translation>
    </message>
    <message>
        <source>Please choose the folder where backup will be restored. Please note - if you selected /home/john/Documents folder for backup then now select /home/john folder.</source>
        <translation>Veuillez choisir le dossier où restaurer la sauvegarde. Remarque : si vous avez sauvegardé le dossier /home/john/Documents, choisissez maintenant /home/john.</translation>
    </message>
    <message>
        <source>Detailed log information from the last restore operation is displayed below.</source>
        <translation>Le journal détaillé de la dernière restauration est affiché ci-dessous.</translation>
    </message>
    <message>
        <source>Please enter directory where backup archives are stored.</source>
        <translation>Veuillez indiquer le dossier où sont rangées les archives de sauvegarde.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Stowline backs up folders into ZIP archives.</source>
        <translation>Stowline sauvegarde des dossiers dans des archives ZIP.</translation>
    </message>
    <message>
        <source>Start in the classic window and keep that mode.</source>
        <translation>Démarrer dans la fenêtre classique et garder ce mode.</translation>
    </message>
    <message>
        <source>Start in wizard mode and keep that mode.</source>
        <translation>Démarrer en mode assistant et garder ce mode.</translation>
    </message>
</context>
<context>
    <name>stowline::CBackupView</name>
    <message>
        <source>Never</source>
        <translation>Jamais</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Non disponible</translation>
    </message>
    <message>
        <source>Incremental</source>
        <translation>Incrémentielle</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Complète</translation>
    </message>
    <message>
        <source>Save current configuration</source>
        <translation>Enregistrer la configuration actuelle</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Enregistrer</translation>
    </message>
    <message>
        <source>Saved configurations</source>
        <translation>Configurations enregistrées</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Last run date</source>
        <translation>Dernière exécution</translation>
    </message>
    <message>
        <source>Last run result</source>
        <translation>Résultat de la dernière exécution</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Ouvrir</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Actualiser</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Backup log</source>
        <translation>Journal de sauvegarde</translation>
    </message>
    <message>
        <source>- Restore directly from backup archive -</source>
        <translation>- Restaurer directement depuis une archive de sauvegarde -</translation>
    </message>
    <message>
        <source>Please enter backup name.</source>
        <translation>Veuillez saisir le nom de la sauvegarde.</translation>
    </message>
    <message>
        <source>This name is already used, please enter another one.</source>
        <translation>Ce nom est déjà utilisé, veuillez en saisir un autre.</translation>
    </message>
    <message>
        <source>Please select a backup configuration.</source>
        <translation>Veuillez choisir une configuration de sauvegarde.</translation>
    </message>
    <message>
        <source>Document has been modified. Save changes?</source>
        <translation>La configuration a été modifiée. Enregistrer les modifications ?</translation>
    </message>
    <message>
        <source>Are you sure?</source>
        <translation>Êtes-vous sûr ?</translation>
    </message>
</context>
<context>
    <name>stowline::CConnectingDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stowline</source>
        <translation>Stowline</translation>
    </message>
    <message>
        <source>Waiting for an answer</source>
        <translation>En attente de réponse</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Connexion à %1…</translation>
    </message>
</context>
<context>
    <name>stowline::CFilterView</name>
    <message>
        <source>Name filter</source>
        <translation>Filtre de nom</translation>
    </message>
    <message>
        <source>Include files:</source>
        <translation>Inclure les fichiers :</translation>
    </message>
    <message>
        <source>Exclude files:</source>
        <translation>Exclure les fichiers :</translation>
    </message>
    <message>
        <source>Use regular expressions</source>
        <translation>Utiliser des expressions régulières</translation>
    </message>
    <message>
        <source>Date filter</source>
        <translation>Filtre de date</translation>
    </message>
    <message>
        <source>Creation</source>
        <translation>Création</translation>
    </message>
    <message>
        <source>Last write</source>
        <translation>Dernière écriture</translation>
    </message>
    <message>
        <source>Last access</source>
        <translation>Dernier accès</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Après</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Avant</translation>
    </message>
    <message>
        <source>Older than</source>
        <translation>Plus ancien que</translation>
    </message>
    <message>
        <source>Newer than</source>
        <translation>Plus récent que</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>secondes</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>heures</translation>
    </message>
    <message>
        <source>days</source>
        <translation>jours</translation>
    </message>
    <message>
        <source>weeks</source>
        <translation>semaines</translation>
    </message>
    <message>
        <source>months</source>
        <translation>mois</translation>
    </message>
    <message>
        <source>quarters</source>
        <translation>trimestres</translation>
    </message>
    <message>
        <source>years</source>
        <translation>années</translation>
    </message>
    <message>
        <source>Age unit</source>
        <translation>Unité d'âge</translation>
    </message>
    <message>
        <source>Size filter</source>
        <translation>Filtre de taille</translation>
    </message>
    <message>
        <source>More than</source>
        <translation>Plus de</translation>
    </message>
    <message>
        <source>Less than</source>
        <translation>Moins de</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>Octets</translation>
    </message>
    <message>
        <source>Kilobytes</source>
        <translation>Kilooctets</translation>
    </message>
    <message>
        <source>Megabytes</source>
        <translation>Mégaoctets</translation>
    </message>
    <message>
        <source>Gigabytes</source>
        <translation>Gigaoctets</translation>
    </message>
    <message>
        <source>Size unit</source>
        <translation>Unité de taille</translation>
    </message>
    <message>
        <source>Attributes filter</source>
        <translation>Filtre d'attributs</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Caché</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Lecture seule</translation>
    </message>
    <message>
        <source>Compressed</source>
        <translation>Compressé</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Système</translation>
    </message>
</context>
<context>
    <name>stowline::CMainFrame</name>
    <message>
        <source>&amp;New backup</source>
        <translation>&amp;Nouvelle sauvegarde</translation>
    </message>
    <message>
        <source>Create a new backup configuration
New</source>
        <translation>Créer une nouvelle configuration de sauvegarde
Nouveau</translation>
    </message>
    <message>
        <source>&amp;Open backup</source>
        <translation>&amp;Ouvrir une sauvegarde</translation>
    </message>
    <message>
        <source>Open a saved backup configuration
Open</source>
        <translation>Ouvrir une configuration de sauvegarde enregistrée
Ouvrir</translation>
    </message>
    <message>
        <source>&amp;Save backup</source>
        <translation>&amp;Enregistrer la sauvegarde</translation>
    </message>
    <message>
        <source>Save the backup configuration
Save</source>
        <translation>Enregistrer la configuration de sauvegarde
Enregistrer</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Quit the application
Exit</source>
        <translation>Quitter l'application
Quitter</translation>
    </message>
    <message>
        <source>&amp;Run backup now</source>
        <translation>&amp;Lancer la sauvegarde maintenant</translation>
    </message>
    <message>
        <source>Run backup now
Run</source>
        <translation>Lancer la sauvegarde maintenant
Lancer</translation>
    </message>
    <message>
        <source>&amp;Cancel running backup</source>
        <translation>&amp;Annuler la sauvegarde en cours</translation>
    </message>
    <message>
        <source>Break the current backup operation
Stop</source>
        <translation>Interrompre la sauvegarde en cours
Arrêter</translation>
    </message>
    <message>
        <source>Restore saved backup</source>
        <translation>Restaurer une sauvegarde</translation>
    </message>
    <message>
        <source>Restore saved backup
Restore</source>
        <translation>Restaurer une sauvegarde
Restaurer</translation>
    </message>
    <message>
        <source>&amp;Switch to Wizard mode</source>
        <translation>Passer en mode a&amp;ssistant</translation>
    </message>
    <message>
        <source>Switch to Wizard mode
Wizard mode</source>
        <translation>Passer en mode assistant
Mode assistant</translation>
    </message>
    <message>
        <source>&amp;Help contents</source>
        <translation>&amp;Sommaire de l'aide</translation>
    </message>
    <message>
        <source>Open the user guide
Help</source>
        <translation>Ouvrir le guide de l'utilisateur
Aide</translation>
    </message>
    <message>
        <source>&amp;Visit homepage</source>
        <translation>&amp;Visiter le site web</translation>
    </message>
    <message>
        <source>Visit our homepage
Homepage</source>
        <translation>Visiter notre site web
Site web</translation>
    </message>
    <message>
        <source>&amp;Contact support</source>
        <translation>&amp;Contacter le support</translation>
    </message>
    <message>
        <source>Write to the support
Support</source>
        <translation>Écrire au support
Support</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;À propos…</translation>
    </message>
    <message>
        <source>Display program information and version
About</source>
        <translation>Afficher les informations et la version du programme
À propos</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Page suivante</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Page précédente</translation>
    </message>
    <message>
        <source>Next pane</source>
        <translation>Volet suivant</translation>
    </message>
    <message>
        <source>Previous pane</source>
        <translation>Volet précédent</translation>
    </message>
    <message>
        <source>Reset selection</source>
        <translation>Réinitialiser la sélection</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Prêt</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>&amp;Actions</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Barre principale</translation>
    </message>
    <message>
        <source>Document has been modified. Save changes?</source>
        <translation>La configuration a été modifiée. Enregistrer les modifications ?</translation>
    </message>
    <message>
        <source>Unable to send the mail: no mail program is set up.</source>
        <translation>Impossible d'envoyer le message : aucun programme de messagerie n'est configuré.</translation>
    </message>
    <message>
        <source>%1
Version 1.6 (%2)</source>
        <translation>%1
Version 1.6 (%2)</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Executing backup...</source>
        <translation>Sauvegarde en cours…</translation>
    </message>
    <message>
        <source>Reading archive contents...</source>
        <translation>Lecture du contenu de l'archive…</translation>
    </message>
    <message>
        <source>Checking existing files...</source>
        <translation>Vérification des fichiers existants…</translation>
    </message>
    <message>
        <source>Looking for backup archives…</source>
        <translation>Recherche des archives de sauvegarde…</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sauvegarde</translation>
    </message>
    <message>
        <source> completed successfully with the following status:
</source>
        <translation> terminée avec succès, état :
</translation>
    </message>
    <message>
        <source> has failed with the following status:
</source>
        <translation> a échoué, état :
</translation>
    </message>
    <message>
        <source>Unable to restart the service. Probably it is not running.</source>
        <translation>Impossible de redémarrer le service. Il n'est probablement pas lancé.</translation>
    </message>
</context>
<context>
    <name>stowline::COutputView</name>
    <message>
        <source>Sunday</source>
        <translation>Dimanche</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lundi</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Mardi</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mercredi</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Jeudi</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Vendredi</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samedi</translation>
    </message>
    <message>
        <source>Connection failed. Additional information:
</source>
        <translation>La connexion a échoué. Informations complémentaires :
</translation>
    </message>
    <message>
        <source>Backup type</source>
        <translation>Type de sauvegarde</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Complète</translation>
    </message>
    <message>
        <source>Incremental</source>
        <translation>Incrémentielle</translation>
    </message>
    <message>
        <source>Compressed archive</source>
        <translation>Archive compressée</translation>
    </message>
    <message>
        <source>Create new directory</source>
        <translation>Créer un nouveau dossier</translation>
    </message>
    <message>
        <source>Backup file</source>
        <translation>Fichier de sauvegarde</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Nom du fichier :</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>FTP server</source>
        <translation>Serveur FTP</translation>
    </message>
    <message>
        <source>MEGA cloud</source>
        <translation>Cloud MEGA</translation>
    </message>
    <message>
        <source>Target type:</source>
        <translation>Type de cible :</translation>
    </message>
    <message>
        <source>Target directory:</source>
        <translation>Dossier cible :</translation>
    </message>
    <message>
        <source>Browse for the target directory</source>
        <translation>Parcourir pour choisir le dossier cible</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d'utilisateur :</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Tester</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Compression :</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Aucune</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximale</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Planification</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Quotidienne</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Hebdomadaire</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensuelle</translation>
    </message>
    <message>
        <source>Hour:</source>
        <translation>Heure :</translation>
    </message>
    <message>
        <source>31 (last)</source>
        <translation>31 (dernier)</translation>
    </message>
    <message>
        <source>Target directory path cannot be empty.</source>
        <translation>Le chemin du dossier cible ne peut pas être vide.</translation>
    </message>
    <message>
        <source>Connection successfull.</source>
        <translation>Connexion réussie.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Please enter the user name.</source>
        <translation>Veuillez saisir le nom d'utilisateur.</translation>
    </message>
    <message>
        <source>Please enter the password.</source>
        <translation>Veuillez saisir le mot de passe.</translation>
    </message>
    <message>
        <source>Target directory must be an absolute path:
%1</source>
        <translation>Le dossier cible doit être un chemin absolu :
%1</translation>
    </message>
    <message>
        <source>Target directory is not a folder:
%1</source>
        <translation>La cible n'est pas un dossier :
%1</translation>
    </message>
    <message>
        <source>Target directory cannot be opened:
%1</source>
        <translation>Le dossier cible ne peut pas être ouvert :
%1</translation>
    </message>
    <message>
        <source>Target directory cannot be created:
%1</source>
        <translation>Le dossier cible ne peut pas être créé :
%1</translation>
    </message>
    <message>
        <source>Target directory is not writable:
%1</source>
        <translation>Le dossier cible n'est pas accessible en écriture :
%1</translation>
    </message>
    <message>
        <source>Invalid server name</source>
        <translation>Nom de serveur non valide</translation>
    </message>
    <message>
        <source>Select folder:</source>
        <translation>Choisir un dossier :</translation>
    </message>
    <message>
        <source>Restore source</source>
        <translation>Source de la restauration</translation>
    </message>
    <message>
        <source>Restore from:</source>
        <translation>Restaurer depuis :</translation>
    </message>
    <message>
        <source>Source type:</source>
        <translation>Type de source :</translation>
    </message>
</context>
<context>
    <name>stowline::COverwriteDialog</name>
    <message>
        <source>File exists</source>
        <translation>Le fichier existe</translation>
    </message>
    <message>
        <source>There is already a file with the same name in this location</source>
        <translation>Un fichier du même nom existe déjà à cet emplacement</translation>
    </message>
    <message>
        <source>Do you want to replace this file?</source>
        <translation>Voulez-vous remplacer ce fichier ?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>Yes to all</source>
        <translation>Oui pour tous</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>No to all</source>
        <translation>Non pour tous</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>stowline::CQdDirsTree</name>
    <message>
        <source>selected with subfolders</source>
        <translation>choisi avec ses sous-dossiers</translation>
    </message>
    <message>
        <source>selected, some subfolders</source>
        <translation>choisi, certains sous-dossiers</translation>
    </message>
    <message>
        <source>subfolders selected</source>
        <translation>sous-dossiers choisis</translation>
    </message>
    <message>
        <source>not selected</source>
        <translation>non choisi</translation>
    </message>
</context>
<context>
    <name>stowline::CQdTreeView</name>
    <message>
        <source>Select &amp;with subdirectories</source>
        <translation>Choisir &amp;avec les sous-dossiers</translation>
    </message>
    <message>
        <source>Folders to back up</source>
        <translation>Dossiers à sauvegarder</translation>
    </message>
    <message>
        <source>Please select at least one directory.</source>
        <translation>Veuillez choisir au moins un dossier.</translation>
    </message>
</context>
<context>
    <name>stowline::CQnwFTPBrowser</name>
    <message>
        <source>Select FTP folder</source>
        <translation>Choisir un dossier FTP</translation>
    </message>
    <message>
        <source>FTP folders</source>
        <translation>Dossiers FTP</translation>
    </message>
    <message>
        <source>Invalid server name</source>
        <translation>Nom de serveur non valide</translation>
    </message>
    <message>
        <source>Server cannot be empty</source>
        <translation>Le serveur ne peut pas être vide</translation>
    </message>
    <message>
        <source>Connection failed. Additional information:
</source>
        <translation>La connexion a échoué. Informations complémentaires :
</translation>
    </message>
    <message>
        <source>Please select a folder</source>
        <translation>Veuillez choisir un dossier</translation>
    </message>
</context>
<context>
    <name>stowline::CRestoreView</name>
    <message>
        <source>Target directory</source>
        <translation>Dossier cible</translation>
    </message>
    <message>
        <source>Restore to:</source>
        <translation>Restaurer vers :</translation>
    </message>
    <message>
        <source>Browse for the target folder</source>
        <translation>Parcourir pour choisir le dossier cible</translation>
    </message>
    <message>
        <source>Backup dates</source>
        <translation>Dates de sauvegarde</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Restore log</source>
        <translation>Journal de restauration</translation>
    </message>
    <message>
        <source>Archive name</source>
        <translation>Nom de l'archive</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Backup files</source>
        <translation>Fichiers de sauvegarde</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Please select a file.</source>
        <translation>Veuillez choisir un fichier.</translation>
    </message>
    <message>
        <source>Please select a date.</source>
        <translation>Veuillez choisir une date.</translation>
    </message>
    <message>
        <source>Select folder:</source>
        <translation>Choisir un dossier :</translation>
    </message>
</context>
<context>
    <name>stowline::CRunView</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Oui</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Run the restore operation now?</source>
        <translation>Lancer la restauration maintenant ?</translation>
    </message>
    <message>
        <source>Run the backup operation now?</source>
        <translation>Lancer la sauvegarde maintenant ?</translation>
    </message>
</context>
<context>
    <name>stowline::CStowlineDoc</name>
    <message>
        <source>Untitled</source>
        <translation>Sans titre</translation>
    </message>
</context>
<context>
    <name>stowline::CStowlineView</name>
    <message>
        <source>Backups of your folders, kept safe</source>
        <translation>Vos dossiers sauvegardés en lieu sûr</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&lt;&lt; &amp;Back</source>
        <translation>&lt;&lt; &amp;Retour</translation>
    </message>
    <message>
        <source>&amp;Next &gt;&gt;</source>
        <translation>&amp;Suivant &gt;&gt;</translation>
    </message>
    <message>
        <source>Backup options</source>
        <translation>Options de sauvegarde</translation>
    </message>
    <message>
        <source>Filter options</source>
        <translation>Options de filtre</translation>
    </message>
    <message>
        <source>Backup manager</source>
        <translation>Gestion des sauvegardes</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
</context>
<context>
    <name>stowline::CUpdateDialog</name>
    <message>
        <source>Update is available</source>
        <translation>Mise à jour disponible</translation>
    </message>
    <message>
        <source>New version is available.</source>
        <translation>Une nouvelle version est disponible.</translation>
    </message>
    <message>
        <source>Your version:</source>
        <translation>Votre version :</translation>
    </message>
    <message>
        <source>The latest version:</source>
        <translation>Dernière version :</translation>
    </message>
    <message>
        <source>List of changes since your version has been released:</source>
        <translation>Modifications depuis la sortie de votre version :</translation>
    </message>
    <message>
        <source>Do you want to download and install the current version? Update is recommended.</source>
        <translation>Voulez-vous télécharger et installer la version actuelle ? La mise à jour est recommandée.</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Oui</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
</context>
<context>
    <name>stowline::CWaitDialog</name>
    <message>
        <source>Please wait</source>
        <translation>Veuillez patienter</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sauvegarde</translation>
    </message>
    <message>
        <source>Please wait while the application performs the restore operation...</source>
        <translation>Veuillez patienter pendant que l'application effectue la restauration…</translation>
    </message>
    <message>
        <source>Please wait while the application performs the backup operation...</source>
        <translation>Veuillez patienter pendant que l'application effectue la sauvegarde…</translation>
    </message>
    <message>
        <source>Status message</source>
        <translation>Message d'état</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>stowline::CWizardView</name>
    <message>
        <source>Welcome to Stowline!</source>
        <translation>Bienvenue dans Stowline !</translation>
    </message>
    <message>
        <source>Backup Tasks</source>
        <translation>Tâches de sauvegarde</translation>
    </message>
    <message>
        <source>Program Tasks</source>
        <translation>Tâches du programme</translation>
    </message>
    <message>
        <source>Create new backup schedule</source>
        <translation>Planifier une nouvelle sauvegarde</translation>
    </message>
    <message>
        <source>Add a new backup configuration</source>
        <translation>Ajouter une configuration de sauvegarde</translation>
    </message>
    <message>
        <source>Modify backup schedule</source>
        <translation>Modifier une sauvegarde</translation>
    </message>
    <message>
        <source>Modify an existing backup configuration</source>
        <translation>Modifier une configuration de sauvegarde existante</translation>
    </message>
    <message>
        <source>Delete backup schedule</source>
        <translation>Supprimer une sauvegarde</translation>
    </message>
    <message>
        <source>Delete an existing backup configuration</source>
        <translation>Supprimer une configuration de sauvegarde existante</translation>
    </message>
    <message>
        <source>View status of backups</source>
        <translation>Voir l'état des sauvegardes</translation>
    </message>
    <message>
        <source>View status of all saved backup configurations</source>
        <translation>Voir l'état de toutes les configurations enregistrées</translation>
    </message>
    <message>
        <source>Restore backup</source>
        <translation>Restaurer une sauvegarde</translation>
    </message>
    <message>
        <source>Restore a backup configuration from a given date</source>
        <translation>Restaurer une sauvegarde d'une date donnée</translation>
    </message>
    <message>
        <source>Execute backup now</source>
        <translation>Lancer une sauvegarde maintenant</translation>
    </message>
    <message>
        <source>Execute a selected backup configuration</source>
        <translation>Exécuter une configuration de sauvegarde choisie</translation>
    </message>
    <message>
        <source>Switch to classic view</source>
        <translation>Passer à la vue classique</translation>
    </message>
    <message>
        <source>Classic view provides all-in-one access to program options and saved schedules</source>
        <translation>La vue classique réunit toutes les options du programme et les sauvegardes enregistrées</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Fermer le programme</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
</context>
</TS>
