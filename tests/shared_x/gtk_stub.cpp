// A stand-in for the sibling programs: a GTK 3 program that shows one small
// window and runs until its X connection goes. Run under a program's file
// name it carries that name as GDK gives it, like the real programs.
//   VLX_STUB_MARK=FILE  append "argv[0] <tab> argc <tab> pid" to FILE first
//   VLX_STUB_EXIT=1     exit right after that, without opening the display
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (const char* mark = getenv("VLX_STUB_MARK")) {
        std::string line = std::string(argv[0]) + "\t" + std::to_string(argc) + "\t" + std::to_string(getpid()) + "\n";
        int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            // one write, so copies started together do not mix their lines
            if (write(fd, line.data(), line.size()) < 0)
                return 1;
            close(fd);
        }
    }
    if (getenv("VLX_STUB_EXIT"))
        return 0;

    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string title = std::string("stub ") + g_get_prgname();
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 60);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
