# A stand-in set the size of a long evening: 30 songs of 20 tracks (600 tracks), each song with an
# AUPitch device, four audio clips a stem, a 128-pad guide rack, eight sections, and TEMPO and
# TIME SIG lanes at the end.
import standin

SONGS = 30
TRACKS_PER_SONG = 19  # with its group: 30 songs x 20 = 600 tracks
SONG_BEATS = 400.0


def song_start(n):
    return n * (SONG_BEATS + 8.0)


def make_set(songs=SONGS, tracks_per_song=TRACKS_PER_SONG, version=standin.LIVE_12):
    journal = standin.Journal()
    song = standin.Song12(journal, 120.0, "Evening", "/Sets/Evening.als")
    cue = standin.cue_point_class(version)
    for n in range(songs):
        start = song_start(n)
        group = standin.Track(journal, "Song %d" % n, "group")
        song.tracks.append(group)
        for k in range(tracks_per_song):
            kind = "midi" if k in (1, 2) else "audio"
            name = "+GUIDE %d" % n if k == 1 else "Stem %d" % k
            track = standin.Track(journal, name, kind, group)
            if k == 0:
                pitch = standin.DeviceParameter(journal, "Pitch", 0.5)
                track.devices.append(standin.Device("AUPitch", [standin.DeviceParameter(journal, "Device On", 1.0),
                                                                pitch]))
            if k == 1:
                track.devices.append(standin.DrumRack("Guide Rack", [], {36 + s: "PART %d" % s for s in range(8)}))
            for c in range(4):
                if kind == "audio":
                    clip = standin.Clip(journal, "c", start + c * 100.0, start + c * 100.0 + 100.0,
                                        True, "/songs/%d/%d.wav" % (n, k))
                else:
                    clip = standin.Clip(journal, "m", start + c * 100.0, start + c * 100.0 + 100.0,
                                        False, pitches=(60, 64, 67))
                track.arrangement_clips.append(clip)
            song.tracks.append(track)
        song.cue_points.append(cue(journal, "Song %d {Artist / Key: C}" % n, start))
        for s in range(8):
            song.cue_points.append(cue(journal, "> PART %d" % s, start + s * 48.0 + 8.0))
        song.cue_points.append(cue(journal, "SONG END", start + SONG_BEATS))
    tempo = standin.Track(journal, "TEMPO", "audio")
    meter = standin.Track(journal, "TIME SIG", "midi")
    for n in range(songs):
        start = song_start(n)
        tempo.arrangement_clips.append(standin.Clip(journal, "%d BPM" % (90 + n), start, start + SONG_BEATS,
                                                    True, "/lanes/tempo.wav"))
        meter.arrangement_clips.append(standin.Clip(journal, "4/4", start, start + SONG_BEATS, False))
    song.tracks.extend([tempo, meter])
    for r in range(4):
        song.return_tracks.append(standin.ReturnTrack(journal, "Return %d" % r))
    journal.steps[:] = []
    return song


def key_payload(n):
    return {"group": "Song %d" % n, "audioPitch": 2, "midiShift": 2, "method": "warp", "title": "Song %d" % n,
            "t": song_start(n), "e": song_start(n) + SONG_BEATS}
