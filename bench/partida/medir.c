/* medir: starts a program, waits for its X window titled "Velunda" to show
 * anything other than the plain background (#0b1122), and prints
 *   <ms from start to first paint> <total PSS in KiB of the process and its descendants> <ms to the window on screen>
 * then ends the program. Used by bench/partida/rodar.sh under Xvfb. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Windows come and go while we look for ours: ignore their errors. */
static int ignorar(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static double agora(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static Window procurar(Display* d, Window w) {
  char* nome = NULL;
  if (XFetchName(d, w, &nome) && nome) {
    int igual = strcmp(nome, "Velunda") == 0;
    XFree(nome);
    if (igual) return w;
  }
  Window raiz, pai, *filhos = NULL;
  unsigned n = 0;
  Window achou = 0;
  if (XQueryTree(d, w, &raiz, &pai, &filhos, &n)) {
    for (unsigned i = 0; i < n && !achou; i++) achou = procurar(d, filhos[i]);
    if (filhos) XFree(filhos);
  }
  return achou;
}

static long pssDe(pid_t pid) {
  char caminho[64];
  snprintf(caminho, sizeof caminho, "/proc/%d/smaps_rollup", pid);
  FILE* f = fopen(caminho, "r");
  if (!f) return 0;
  char linha[256];
  long kb = 0;
  while (fgets(linha, sizeof linha, f))
    if (sscanf(linha, "Pss: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

static pid_t paiDe(pid_t pid) {
  char caminho[64];
  snprintf(caminho, sizeof caminho, "/proc/%d/stat", pid);
  FILE* f = fopen(caminho, "r");
  if (!f) return -1;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* fim = strrchr(buf, ')');
  int ppid = -1;
  if (fim) sscanf(fim + 2, "%*c %d", &ppid);
  return ppid;
}

/* PSS of `raiz` and every process descending from it. */
static long pssArvore(pid_t raiz) {
  long total = 0;
  pid_t conhecidos[4096];
  int n = 0;
  conhecidos[n++] = raiz;
  int mudou = 1;
  while (mudou) {
    mudou = 0;
    DIR* dir = opendir("/proc");
    struct dirent* e;
    while ((e = readdir(dir))) {
      pid_t p = atoi(e->d_name);
      if (p <= 0) continue;
      int ja = 0;
      for (int i = 0; i < n; i++) ja |= conhecidos[i] == p;
      if (ja) continue;
      pid_t pp = paiDe(p);
      for (int i = 0; i < n; i++)
        if (conhecidos[i] == pp && n < 4096) {
          conhecidos[n++] = p;
          mudou = 1;
          break;
        }
    }
    closedir(dir);
  }
  for (int i = 0; i < n; i++) {
    const long kb = pssDe(conhecidos[i]);
    total += kb;
    /* Each process's share on stderr, so the script can say which one grew. */
    char caminho[64], nome[64] = "?";
    snprintf(caminho, sizeof caminho, "/proc/%d/comm", conhecidos[i]);
    FILE* f = fopen(caminho, "r");
    if (f) {
      if (fgets(nome, sizeof nome, f)) nome[strcspn(nome, "\n")] = 0;
      fclose(f);
    }
    fprintf(stderr, "pss %s %ld\n", i == 0 ? "(programa)" : nome, kb);
  }
  return total;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "uso: medir <programa> [args...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "medir: sem display\n");
    return 1;
  }
  XSetErrorHandler(ignorar);
  const double t0 = agora();
  pid_t filho = fork();
  if (filho == 0) {
    setpgid(0, 0);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const Window raiz = DefaultRootWindow(d);
  Window w = 0;
  XImage* img = NULL;
  XShmSegmentInfo shm;
  double t1 = -1, tJanela = -1;
  while (agora() - t0 < 60000) {
    if (waitpid(filho, NULL, WNOHANG) == filho) {
      fprintf(stderr, "medir: o programa terminou antes de pintar\n");
      return 1;
    }
    if (!w) {
      w = procurar(d, raiz);
      if (!w) {
        usleep(2000);
        continue;
      }
    }
    XWindowAttributes at;
    if (!XGetWindowAttributes(d, w, &at) || at.map_state != IsViewable || at.width < 100) {
      usleep(2000);
      continue;
    }
    if (tJanela < 0) tJanela = agora();
    if (!img) {
      img = XShmCreateImage(d, at.visual, at.depth, ZPixmap, NULL, &shm, at.width, at.height);
      shm.shmid = shmget(IPC_PRIVATE, img->bytes_per_line * img->height, IPC_CREAT | 0600);
      shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
      shm.readOnly = False;
      XShmAttach(d, &shm);
    }
    if (XShmGetImage(d, w, img, 0, 0, AllPlanes)) {
      int pintou = 0;
      for (int y = 0; y < img->height && !pintou; y += 2)
        for (int x = 0; x < img->width; x += 2) {
          unsigned long px = XGetPixel(img, x, y) & 0xffffff;
          if (px != 0x0b1122) {
            pintou = 1;
            break;
          }
        }
      if (pintou) {
        t1 = agora();
        break;
      }
    }
    usleep(2000);
  }
  long pss = t1 >= 0 ? pssArvore(filho) : 0;
  kill(-filho, SIGTERM);
  kill(filho, SIGTERM);
  waitpid(filho, NULL, 0);
  if (img) {
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    shmctl(shm.shmid, IPC_RMID, NULL);
    img->data = NULL;
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  if (t1 < 0) {
    fprintf(stderr, "medir: nenhuma pintura em 60 s\n");
    return 1;
  }
  printf("%.1f %ld %.1f\n", t1 - t0, pss, tJanela - t0);
  return 0;
}
