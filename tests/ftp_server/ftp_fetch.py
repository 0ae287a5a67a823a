#!/usr/bin/python3
"""Downloads every plain file of one folder of an FTP server into a local
folder with Python's ftplib (an FTP client independent of ours), and prints
the names it fetched, one a line."""
import argparse
import ftplib
import os


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", args.port, timeout=30)
    ftp.login(args.user, args.password)
    ftp.cwd(args.folder)
    names = sorted(name for name, facts in ftp.mlsd() if facts.get("type") == "file")
    os.makedirs(args.out, exist_ok=True)
    for name in names:
        with open(os.path.join(args.out, name), "wb") as out:
            ftp.retrbinary("RETR " + name, out.write)
        print(name)
    ftp.quit()


if __name__ == "__main__":
    main()
